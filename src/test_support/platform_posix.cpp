#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <sstream>

#include "save/save_file.h"
#include "save/save_plan.h"
#include "test_support/child_process.h"
#include "test_support/platform.h"
#include "test_support/temp_dir.h"

namespace pal256::testing {
namespace {

// The null-terminated pointer list that exec takes, into `strings`.
std::vector<char*> execList(std::vector<std::string>& strings) {
  std::vector<char*> list(strings.size() + 1, nullptr);
  std::transform(strings.begin(), strings.end(), list.begin(),
                 [](std::string& s) { return s.data(); });
  return list;
}

// The command that starts a program built for another CPU (qemu-user and
// its options), as words; none for a program that runs here.
std::vector<std::string> launcherWords() {
#ifdef PAL256_LAUNCHER
  std::vector<std::string> words;
  std::istringstream launcher(PAL256_LAUNCHER);
  for (std::string word; launcher >> word;) {
    words.push_back(word);
  }
  return words;
#else
  return {};
#endif
}

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Limits files to `bytes`, as `ulimit -f` does: SIGXFSZ keeps its default
// action, which kills a process that writes past the limit unless the
// process itself sees to it. Only for a child process: exits with status
// 125 if the limit cannot be set.
void limitFileSizeInChild(std::size_t bytes) {
  const rlimit limit{bytes, bytes};
  if (std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
      ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    ::_exit(125);
  }
}

}  // namespace

const SaveErrors kSaveErrors = {ENOENT, EACCES, ENAMETOOLONG};
const std::size_t kTooLongNameLength = PATH_MAX - 8;
const char* const kLineEnd = "\n";
const char* const kSymbolicLinkReason = kIsSymbolicLink;
const char* const kDevice = "/dev/null";
const char* const kNoFileSizeLimit = nullptr;
const char* const kNoRemovedWorkingDirectory = nullptr;

int runWithFileSizeLimit(std::size_t bytes, const std::function<int()>& body) {
  return runInChild([bytes] { limitFileSizeInChild(bytes); }, body);
}

ProgramOutcome runProgram(const std::string& program,
                          const std::filesystem::path& workDir,
                          const Launch& launch) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";

  std::vector<std::string> argStrings = launcherWords();
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv = execList(argStrings);
  std::vector<std::string> envStrings =
      launch.env.value_or(std::vector<std::string>{});
  std::vector<char*> envp = execList(envStrings);

  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(workDir.c_str()) != 0) {
      ::_exit(126);
    }
    if (launch.fileSizeLimit) {
      limitFileSizeInChild(*launch.fileSizeLimit);
    }
    if (launch.removeWorkingDirectory && ::rmdir(workDir.c_str()) != 0) {
      ::_exit(126);
    }
    if (launch.env) {
      ::execve(argv[0], argv.data(), envp.data());
    } else {
      ::execv(argv[0], argv.data());
    }
    ::_exit(127);
  }
  ProgramOutcome outcome;
  outcome.status = waitForChild(child);
  outcome.out = text(readFile(outPath));
  outcome.err = text(readFile(errPath));
  return outcome;
}

}  // namespace pal256::testing
