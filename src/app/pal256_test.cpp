// End-to-end: runs the built pal256 in a fresh directory and checks what it
// leaves there against the library, for the second the run must have seen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "palette/generator.h"
#include "palette_files/act_file.h"
#include "palette_files/pcx_swatch.h"
#include "test_support/file_size_limit.h"
#include "test_support/temp_dir.h"

namespace pal256 {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::time_t before = 0;  // the clock around the run
  std::time_t after = 0;
};

struct Launch {
  std::vector<std::string> args;                // after the program name
  std::optional<std::vector<std::string>> env;  // inherited when empty
  std::function<void()> inChild;                // runs after chdir
};

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The null-terminated pointer list that exec takes, into `strings`.
std::vector<char*> execList(std::vector<std::string>& strings) {
  std::vector<char*> list(strings.size() + 1, nullptr);
  std::transform(strings.begin(), strings.end(), list.begin(),
                 [](std::string& s) { return s.data(); });
  return list;
}

// Runs pal256 with `workDir` as its working directory; stdout and stderr
// are captured in a separate directory so the working one holds only what
// the run wrote.
Outcome runPal256(const fs::path& workDir, const Launch& launch = {}) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";

  std::vector<std::string> argStrings = {PAL256_EXECUTABLE};
  argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv = execList(argStrings);
  std::vector<std::string> envStrings =
      launch.env.value_or(std::vector<std::string>{});
  std::vector<char*> envp = execList(envStrings);

  Outcome outcome;
  outcome.before = std::time(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(workDir.c_str()) != 0) {
      ::_exit(126);
    }
    if (launch.inChild) {
      launch.inChild();
    }
    if (launch.env) {
      ::execve(argv[0], argv.data(), envp.data());
    } else {
      ::execv(argv[0], argv.data());
    }
    ::_exit(127);
  }
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  outcome.after = std::time(nullptr);
  outcome.out = text(readFile(outPath));
  outcome.err = text(readFile(errPath));
  return outcome;
}

struct Expected {
  std::string pcxName;
  std::string actName;
  // cppcheck-suppress unusedStructMember ; read through std::optional
  std::vector<std::uint8_t> pcx;
  // cppcheck-suppress unusedStructMember ; read through std::optional
  std::vector<std::uint8_t> act;
};

Expected expectedFor(std::time_t second) {
  const auto seed = static_cast<std::uint32_t>(second);
  Palette palette;
  generatePalette(palette, seed);
  const std::string number = std::to_string(runNumber(seed));
  const PcxSwatchBytes pcx = encodePcxSwatch(palette);
  const PaletteBytes act = encodeActFile(palette);
  return {"pal256_" + number + ".pcx",
          "act256_" + number + ".act",
          {pcx.begin(), pcx.end()},
          {act.begin(), act.end()}};
}

// The candidates for the second the run read: every one from just before
// to just after it.
std::vector<Expected> candidates(const Outcome& outcome) {
  std::vector<Expected> result;
  for (std::time_t t = outcome.before; t <= outcome.after; ++t) {
    result.push_back(expectedFor(t));
  }
  return result;
}

// The candidate whose files are in `dir` (by name), if any.
std::optional<Expected> matchByName(const TempDir& dir, const Outcome& outcome,
                                    bool byPcx) {
  const std::vector<Expected> all = candidates(outcome);
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const Expected& e) {
        return fs::exists(dir / (byPcx ? e.pcxName : e.actName));
      });
  if (found == all.end()) {
    return std::nullopt;
  }
  return *found;
}

void expectCleanRun(const TempDir& dir, const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  const std::set<std::string> names = dir.names();
  ASSERT_EQ(names.size(), 2u);
  const std::optional<Expected> match = matchByName(dir, outcome, true);
  ASSERT_TRUE(match) << "no file named for a second from " << outcome.before;
  EXPECT_EQ(names, (std::set<std::string>{match->pcxName, match->actName}));
  EXPECT_EQ(readFile(dir / match->pcxName), match->pcx);
  EXPECT_EQ(readFile(dir / match->actName), match->act);
}

// The run failed on the PCX alone, for `reason`, and saved the ACT whole.
// Returns the names and bytes it used, if it saved an ACT at all.
std::optional<Expected> expectOnlyThePcxLost(const TempDir& dir,
                                             const Outcome& outcome,
                                             const std::string& reason) {
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  std::optional<Expected> match = matchByName(dir, outcome, false);
  EXPECT_TRUE(match) << "no ACT file written";
  if (match) {
    EXPECT_EQ(outcome.err, "pal256: cannot write '" + match->pcxName +
                               "': " + reason + "\n");
    EXPECT_EQ(readFile(dir / match->actName), match->act);
  }
  return match;
}

TEST(Pal256Test, RunLeavesTheTwoFilesForItsSecond) {
  TempDir dir;
  expectCleanRun(dir, runPal256(dir.path()));
}

TEST(Pal256Test, ArgumentsAndEnvironmentChangeNothing) {
  struct Case {
    const char* what;
    Launch launch;
  };
  const Case cases[] = {
      {"arguments", {{"--help", "-v", "x y", ""}, std::nullopt, nullptr}},
      {"empty environment", {{}, std::vector<std::string>{}, nullptr}},
      {"far time zone and odd locale",
       {{},
        std::vector<std::string>{"TZ=Pacific/Kiritimati", "LC_ALL=tr_TR.UTF-8"},
        nullptr}},
      {"time zone west of UTC",
       {{}, std::vector<std::string>{"TZ=America/Los_Angeles"}, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    expectCleanRun(dir, runPal256(dir.path(), c.launch));
  }
}

TEST(Pal256Test, OlderLongerFilesAreReplacedExactly) {
  TempDir dir;
  // Stand-ins under the names of the next few seconds.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t <= now + 5; ++t) {
    const Expected e = expectedFor(t);
    testing::writeFile(dir / e.pcxName, std::vector<std::uint8_t>(4000, 0xAB));
    testing::writeFile(dir / e.actName, std::vector<std::uint8_t>(4000, 0xCD));
  }
  const Outcome outcome = runPal256(dir.path());
  ASSERT_EQ(outcome.status, 0);
  ASSERT_LE(outcome.after, now + 5);

  // Every candidate second has stand-ins, so the one the run saw is the one
  // whose files now hold exactly its bytes; the others are left alone.
  int replaced = 0;
  for (const Expected& e : candidates(outcome)) {
    const std::vector<std::uint8_t> pcx = readFile(dir / e.pcxName);
    const std::vector<std::uint8_t> act = readFile(dir / e.actName);
    if (pcx == e.pcx && act == e.act) {
      ++replaced;
    } else {
      EXPECT_EQ(pcx, std::vector<std::uint8_t>(4000, 0xAB)) << e.pcxName;
      EXPECT_EQ(act, std::vector<std::uint8_t>(4000, 0xCD)) << e.actName;
    }
  }
  EXPECT_EQ(replaced, 1);
}

TEST(Pal256Test, RemovedWorkingDirectoryFailsBothSaves) {
  TempDir dir;
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  Launch launch;
  launch.inChild = [&work] { ::rmdir(work.c_str()); };
  const Outcome outcome = runPal256(work, launch);

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  bool matched = false;
  for (const Expected& e : candidates(outcome)) {
    matched |= outcome.err == "pal256: cannot write '" + e.pcxName +
                                  "': No such file or directory\n"
                                  "pal256: cannot write '" +
                                  e.actName + "': No such file or directory\n";
  }
  EXPECT_TRUE(matched) << outcome.err;
}

TEST(Pal256Test, DirectoryInPlaceOfThePcxStillSavesTheAct) {
  TempDir dir;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t <= now + 5; ++t) {
    fs::create_directory(dir / expectedFor(t).pcxName);
  }
  const std::set<std::string> before = dir.names();
  const Outcome outcome = runPal256(dir.path());
  ASSERT_LE(outcome.after, now + 5);

  const std::optional<Expected> match =
      expectOnlyThePcxLost(dir, outcome, "Is a directory");
  ASSERT_TRUE(match);
  EXPECT_TRUE(fs::is_directory(dir / match->pcxName));
  EXPECT_TRUE(fs::is_empty(dir / match->pcxName));
  std::set<std::string> after = dir.names();
  after.erase(match->actName);
  EXPECT_EQ(after, before);
}

TEST(Pal256Test, FileSizeLimitLosesOnlyThePcxAndLeavesNoPartOfIt) {
  TempDir dir;
  Launch launch;
  launch.inChild = [] {
    testing::limitFileSizeInChild(1024);  // the ACT fits, the PCX does not
  };
  const Outcome outcome = runPal256(dir.path(), launch);

  const std::optional<Expected> match =
      expectOnlyThePcxLost(dir, outcome, "File too large");
  ASSERT_TRUE(match);
  EXPECT_EQ(dir.names(), std::set<std::string>{match->actName});
}

}  // namespace
}  // namespace pal256
