// What the tests need from the system they run on, one implementation per
// platform (platform_posix.cpp, platform_windows.cpp), so that the shared
// tests read the same everywhere and skip, with a reason, what a platform
// cannot show.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pal256::testing {

/// The codes saveFile reports on this platform for failures every platform
/// can show.
struct SaveErrors {
  int missingDirectory;   ///< a directory of the name does not exist
  int directoryInTheWay;  ///< a directory stands under the name itself
  int nameTooLong;        ///< the name is longer than the system takes
};
extern const SaveErrors kSaveErrors;

/// How a line of the program's messages ends: the C runtime writes "\n"
/// as "\r\n" on Windows.
extern const char* const kLineEnd;

/// A length of file name that saveFile refuses as too long: past the
/// system's limit on POSIX, past pal256's own limit on Windows (1024 UTF-16
/// units with the temporary suffix; the system itself takes longer names).
extern const std::size_t kTooLongNameLength;

/// What a failed save says of a symbolic link under the name.
extern const char* const kSymbolicLinkReason;

/// The name of a device that every user may write: /dev/null, NUL.
extern const char* const kDevice;

/// Why a process cannot be limited in the size of the files it writes
/// here, or nullptr where it can.
extern const char* const kNoFileSizeLimit;

/// Runs `body` in a child process whose files may not grow past `bytes`,
/// with the system's default action for a write beyond (POSIX: SIGXFSZ
/// kills the process). Returns what `body` returned, or -1 if the child
/// could not be run or died. Only where kNoFileSizeLimit is nullptr.
int runWithFileSizeLimit(std::size_t bytes, const std::function<int()>& body);

/// How a program is started.
struct Launch {
  std::vector<std::string> args;                // after the program name
  std::optional<std::vector<std::string>> env;  // inherited when empty
  std::optional<std::size_t> fileSizeLimit;     // see kNoFileSizeLimit
  bool removeWorkingDirectory = false;  // just before the program starts;
                                        // see kNoRemovedWorkingDirectory
};

/// Why a process cannot start in a directory that was removed, or nullptr.
extern const char* const kNoRemovedWorkingDirectory;

/// What a program did.
struct ProgramOutcome {
  int status = -1;  ///< exit status, or -1 if it could not run or died
  std::string out;  ///< all it wrote to its standard output
  std::string err;  ///< and to its standard error
};

/// Runs `program` with `workDir` as its working directory and waits for it.
/// Its output is captured outside `workDir`, which holds only what the
/// program wrote there.
ProgramOutcome runProgram(const std::string& program,
                          const std::filesystem::path& workDir,
                          const Launch& launch);

}  // namespace pal256::testing
