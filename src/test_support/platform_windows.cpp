/*
 * Starts programs for the tests through the Win32 API and supplies the values that differ on
 * Windows. runProgram turns UTF-8 arguments into one quoted command line, points the child's
 * output at two files, waits for the child to end and then reads the files back. What Windows
 * cannot do is announced by two non-null reason strings, which tests must check first: the
 * matching requests run nothing here.
 */
#include <windows.h>

#include <string>

#include "save/save_file.h"
#include "save/save_plan.h"
#include "test_support/platform.h"
#include "test_support/temp_dir.h"

namespace pal256::testing {
namespace {

// Converts UTF-8 to UTF-16 in two calls: the first only measures, the second fills a string of
// that length. Empty text returns early because MultiByteToWideChar treats a length of zero as an
// error.
std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length = MultiByteToWideChar(
      CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      result.data(), length);
  return result;
}

// One argument, quoted the way the C runtime's command-line parser reads it
// back: backslashes are literal unless they precede a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must go on to be quoted: as "" it stays an argument, while unquoted it would
  // vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote they
    // are doubled and one more escapes the quote, so one backslash and a quote become three
    // backslashes and a quote; before anything else they are written as they were.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled too; otherwise the
  // last one would escape that quote and the next argument would run into this one.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A program named without a directory is the one beside the tests.
std::wstring programPath(const std::string& program) {
  if (program.find_first_of("/\\:") != std::string::npos) {
    return wide(program);
  }
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + wide(program);
}

// The TRUE makes the handle inheritable, without which the child could not use it as its standard
// output or error.
HANDLE inheritableFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// In the order of SaveErrors: missing directory, directory in the way, name too long.
const SaveErrors kSaveErrors = {ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                                ERROR_FILENAME_EXCED_RANGE};
const std::size_t kTooLongNameLength = 1100;
const char* const kLineEnd = "\r\n";
const char* const kSymbolicLinkReason = kIsNameSurrogate;
const char* const kDevice = "NUL";
const char* const kNoFileSizeLimit =
    "Windows sets no limit on the size of the files a process writes";
const char* const kNoRemovedWorkingDirectory =
    "Windows does not remove a directory that a process works in";

// Never calls the body; -1 is the answer for a child that could not be run.
int runWithFileSizeLimit(std::size_t /*bytes*/,
                         const std::function<int()>& /*body*/) {
  return -1;
}

ProgramOutcome runProgram(const std::string& program,
                          const std::filesystem::path& workDir,
                          const Launch& launch) {
  ProgramOutcome outcome;
  // Checked before anything is created, so a test that forgot to skip fails with a message and
  // gets status -1.
  if (launch.fileSizeLimit || launch.removeWorkingDirectory) {
    ADD_FAILURE() << "not possible on Windows";
    return outcome;
  }
  TempDir capture;
  const std::wstring outPath = wide(capture / "stdout");
  const std::wstring errPath = wide(capture / "stderr");

  const std::wstring path = programPath(program);
  std::wstring commandLine;
  appendQuoted(commandLine, path);
  for (const std::string& arg : launch.args) {
    commandLine += L' ';
    appendQuoted(commandLine, wide(arg));
  }
  // An environment block: NAME=value strings, each ended by a zero, and one
  // more zero at the end.
  std::wstring environment;
  if (launch.env) {
    for (const std::string& entry : *launch.env) {
      environment += wide(entry);
      environment += L'\0';
    }
    environment += L'\0';
    // The second zero matters for an empty list, where no entry has supplied one: an empty block
    // of wide characters still needs two.
    environment += L'\0';
  }

  const HANDLE out = inheritableFile(outPath);
  const HANDLE err = inheritableFile(errPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                     launch.env ? environment.data() : nullptr,
                     workDir.wstring().c_str(), &startup, &process);
  // The child has its own inherited handles by now. Closing these leaves the files free of writers
  // in this process when they are read below.
  CloseHandle(out);
  CloseHandle(err);
  if (started) {
    DWORD status = 0;
    // The wait has no time limit, so a child that hangs also hangs the test. The status stays -1
    // unless both calls succeed.
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &status)) {
      outcome.status = static_cast<int>(status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  outcome.out = text(readFile(capture / "stdout"));
  outcome.err = text(readFile(capture / "stderr"));
  return outcome;
}

}  // namespace pal256::testing
