// saveFile for Windows, on the Win32 API: names are UTF-8, turned into wide
// strings for the system; errors are GetLastError() codes.
// rand_s, from the system's random source; the C runtime's own switch.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "palette_files/file_metadata_windows.h"
#include "palette_files/save_file.h"
#include "palette_files/save_plan.h"

namespace pal256 {
namespace {

// pal256's own limit on a name, in UTF-16 units with the temporary suffix:
// the system takes longer ones (the manifest is longPathAware), but a run
// only ever saves short names in the working directory, and this keeps
// every name on the stack.
constexpr int kMaxName = 1024;
constexpr int kTemporaryNameAttempts = 100;
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using WideName = wchar_t[kMaxName];

// How long a save waits for other programs (another pal256 run, a viewer)
// to let go of the file it replaces, and how often it tries again.
constexpr ULONGLONG kWaitForOthersMs = 1000;
constexpr DWORD kRetryMs = 10;

// The attributes a replaced file keeps; "archive" is set, as any write sets
// it, and "read-only" files are never replaced.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Renaming an open file over another that others have open, as POSIX does
// (Windows 10 1607 and later, on NTFS). MinGW-w64's headers name the class
// only for later Windows versions; its number is fixed.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
#ifndef FILE_RENAME_FLAG_REPLACE_IF_EXISTS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif

// Whether `error`, from opening or replacing `name`, means that another
// program has the file open for now: a sharing violation, or access denied
// to a file that is neither read-only nor a directory and whose access list
// lets the user write it. The system answers so while a file whose deletion
// is pending still has a handle open, and to a rename over a file that
// another program has open without sharing deletion.
bool heldByOthers(DWORD error, const WideName& name) {
  if (error == ERROR_SHARING_VIOLATION) {
    return true;
  }
  if (error != ERROR_ACCESS_DENIED) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(name);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
             0 &&
         !accessListRefusesWriting(name);
}

// Runs `attempt` (which returns 0 or an error code) until it succeeds, fails
// for another reason than other programs holding `name`, or the wait is
// over. Returns its last result.
template <typename Attempt>
DWORD retryWhileHeld(const WideName& name, Attempt attempt) {
  const ULONGLONG deadline = GetTickCount64() + kWaitForOthersMs;
  for (;;) {
    const DWORD error = attempt();
    if (error == 0 || !heldByOthers(error, name) ||
        GetTickCount64() >= deadline) {
      return error;
    }
    Sleep(kRetryMs);
  }
}

// UTF-8 to UTF-16. Returns 0 or the error code.
DWORD widen(const char* name, WideName& wide) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide,
                          kMaxName) == 0) {
    const DWORD error = GetLastError();
    return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE
                                              : error;
  }
  return 0;
}

// Writes all of `bytes` to `file`, resuming after short writes. Returns 0 or
// the error code.
DWORD writeAll(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;  // no progress and no reason: give up
    }
    bytes += written;
    size -= written;
  }
  return 0;
}

// Writes and closes `file`; returns 0 or the first error code. The handle is
// closed in every case.
DWORD writeAndClose(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
  const DWORD writeError = writeAll(file, bytes, size);
  // A full disk may first show at close, so its result counts too.
  if (!CloseHandle(file) && writeError == 0) {
    return GetLastError();
  }
  return writeError;
}

// Empties the file open as `file` (at its start), then writes and closes it.
DWORD truncateWriteAndClose(HANDLE file, const std::uint8_t* bytes,
                            std::size_t size) {
  if (!SetEndOfFile(file)) {
    const DWORD error = GetLastError();
    (void)CloseHandle(file);
    return error;
  }
  return writeAndClose(file, bytes, size);
}

// Ctrl+C, Ctrl+Break and closing the console window end the program from a
// thread of the system's. While a save is in progress they wait, so that
// none leaves a temporary behind or a file written in place half-way; the
// save then ends the program, with the exit code the system's own handler
// gives. The process has one thread of its own: saveFile is for such.
constexpr UINT kInterruptedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT
SRWLOCK consoleLock = SRWLOCK_INIT;
bool saving = false;       // under consoleLock
bool interrupted = false;  // under consoleLock

BOOL WINAPI onConsoleEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&consoleLock);
  if (!saving) {
    // Still holding the lock, so that no save starts meanwhile.
    ExitProcess(kInterruptedExitCode);
  }
  interrupted = true;
  ReleaseSRWLockExclusive(&consoleLock);
  Sleep(INFINITE);  // the save ends the process
  return TRUE;
}

// Marks whether a save is in progress; once none is, ends the program if
// the console asked for that meanwhile.
void setSaving(bool inProgress) {
  static bool handlerInstalled = false;
  if (!handlerInstalled) {
    handlerInstalled = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  }
  AcquireSRWLockExclusive(&consoleLock);
  saving = inProgress;
  if (!inProgress && interrupted) {
    ExitProcess(kInterruptedExitCode);
  }
  ReleaseSRWLockExclusive(&consoleLock);
}

// For the length of a save, console events wait.
class ConsoleEventsHeld {
 public:
  ConsoleEventsHeld() { setSaving(true); }
  ~ConsoleEventsHeld() { release(); }
  ConsoleEventsHeld(const ConsoleEventsHeld&) = delete;
  ConsoleEventsHeld& operator=(const ConsoleEventsHeld&) = delete;

  // Lets them through now: before a write that may wait (a pipe, a
  // device), which Ctrl+C must still be able to end.
  void release() {
    if (held_) {
      held_ = false;
      setSaving(false);
    }
  }

 private:
  bool held_ = true;
};

// The final part of `name`, after any folder.
const char* baseName(const char* name) {
  const char* base = name;
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\' || *at == ':') {
      base = at + 1;
    }
  }
  return base;
}

// "dir\name" -> "dir\.name.<16 hex digits>": unpredictable, and beside the
// name so that the final move stays within one volume. Returns 0 or the
// error code.
DWORD temporaryName(const char* name, WideName& temporary) {
  unsigned int random[2] = {};
  for (unsigned int& word : random) {
    if (rand_s(&word) != 0) {
      return ERROR_INTERNAL_ERROR;
    }
  }
  const char* const base = baseName(name);
  char narrow[kMaxName];
  const int length = std::snprintf(narrow, sizeof narrow, "%.*s.%s.%08x%08x",
                                   static_cast<int>(base - name), name, base,
                                   random[0], random[1]);
  if (length < 0 || length >= kMaxName) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  return widen(narrow, temporary);
}

// Renames the open `file` to `name`, replacing what is there: as POSIX
// does (others may have the old file open; Windows 10 1607 and later, on
// NTFS), else as Windows always could. Returns 0 or the error code.
DWORD renameByHandle(HANDLE file, const WideName& name) {
  const std::size_t nameBytes = std::wcslen(name) * sizeof(wchar_t);
  // The structure ends in the name; room for the longest, suitably aligned.
  union {
    FILE_RENAME_INFO info;
    // cppcheck-suppress unusedStructMember ; sizes and aligns the room
    char bytes[sizeof(FILE_RENAME_INFO) + sizeof(WideName)];
  } rename{};
  rename.info.FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename.info.FileName, name, nameBytes);
  rename.info.Flags =
      FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  if (SetFileInformationByHandle(file, kFileRenameInfoEx, &rename,
                                 static_cast<DWORD>(sizeof rename))) {
    return 0;
  }
  rename.info.Flags = 0;
  rename.info.ReplaceIfExists = TRUE;  // the same first byte
  return SetFileInformationByHandle(file, FileRenameInfo, &rename,
                                    static_cast<DWORD>(sizeof rename))
             ? 0
             : GetLastError();
}

// A hidden temporary file beside the name being saved, under a name nobody
// can guess and open to nobody else, for writing, renaming, deleting and
// setting its owner and access list; renamed over the name once complete,
// and removed on every other way out.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the empty file beside `name`. Returns 0 or the error code.
  DWORD create(const char* name) {
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0;
         attempt < kTemporaryNameAttempts &&
         (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
         ++attempt) {
      error = temporaryName(name, path_);
      if (error == 0) {
        file_ = CreateFileW(
            path_,
            GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER, 0,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
          return 0;
        }
        error = GetLastError();
      }
      path_[0] = L'\0';  // not ours: never to be removed
    }
    return error;
  }

  [[nodiscard]] HANDLE handle() const { return file_; }

  // Gives the complete file `attributes` (no longer hidden, unless those
  // say so), flushes it to the disk if `flush`, and moves it over `name`,
  // waiting a little for other programs that have the old file open.
  // Returns 0 or the first error code; on an error the temporary is removed
  // and `name` keeps what it had. Once moved, the save has succeeded: not
  // even the close can undo it, and its result is not asked.
  DWORD commit(const WideName& name, DWORD attributes, bool flush) {
    DWORD error = setAttributes(file_, attributes | FILE_ATTRIBUTE_ARCHIVE);
    if (error == 0 && flush && !FlushFileBuffers(file_)) {
      error = GetLastError();
    }
    if (error == 0) {
      error = retryWhileHeld(name, [&] { return renameByHandle(file_, name); });
    }
    if (error == 0) {
      path_[0] = L'\0';  // it is `name` now
    }
    discard();
    return error;
  }

  // Closes the file, and removes it if it is still the temporary.
  void discard() {
    if (file_ != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO remove{};
      remove.DeleteFile = TRUE;
      if (path_[0] != L'\0' &&
          SetFileInformationByHandle(file_, FileDispositionInfo, &remove,
                                     sizeof remove)) {
        path_[0] = L'\0';  // gone with the handle
      }
      (void)CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    }
    if (path_[0] != L'\0') {
      (void)DeleteFileW(path_);
      path_[0] = L'\0';
    }
  }

 private:
  WideName path_{};
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// The result of a save that ended with `error` (0: saved).
SaveResult resultOf(DWORD error) {
  return SaveResult{static_cast<int>(error), nullptr};
}

SaveResult closeWith(HANDLE existing, DWORD error) {
  (void)CloseHandle(existing);
  return resultOf(error);
}

// `existing` is a file of the user's with a single name, open for writing
// with DELETE: replaced by a new file that looks the same, else written in
// place. The temporary is the user's alone while its bytes are written;
// then it takes the owner and access list, the attributes, and reaches the
// disk; then it takes the name.
SaveResult replaceOwnFile(const char* name, const WideName& wide,
                          HANDLE existing, const WindowsEntry& entry,
                          DWORD attributes, const SavePlan& plan,
                          const std::uint8_t* bytes, std::size_t size) {
  const auto cannotReplace = [&](DWORD error) {
    return plan.inPlaceIfReplaceFails
               ? resultOf(truncateWriteAndClose(existing, bytes, size))
               : closeWith(existing, error);
  };
  TemporaryFile temporary;
  if (DWORD error = temporary.create(name); error != 0) {
    // A folder that takes no new files may still hold a writable file.
    return error == ERROR_ACCESS_DENIED ? cannotReplace(error)
                                        : closeWith(existing, error);
  }
  if (DWORD error = writeAll(temporary.handle(), bytes, size); error != 0) {
    return closeWith(existing, error);
  }
  // A volume that keeps no owners and access lists has none to give.
  DWORD error = 0;
  switch (entry.persistentAcls
              ? takeOverSecurity(existing, temporary.handle(), error)
              : Takeover::kGiven) {
    case Takeover::kWriteInPlace:
      temporary.discard();
      return cannotReplace(error);
    case Takeover::kFailed:
      return closeWith(existing, error);
    case Takeover::kGiven:
      break;
  }
  (void)CloseHandle(existing);  // opened for writing only; nothing written
  return resultOf(temporary.commit(wide, attributes & kKeptAttributes,
                                   /*flush=*/true));
}

// Nothing stands under the name: the bytes go to a new file, which then
// gets the access list any new file gets there.
SaveResult saveNewFile(const char* name, const WideName& wide,
                       const std::uint8_t* bytes, std::size_t size) {
  TemporaryFile temporary;
  if (const DWORD error = temporary.create(name); error != 0) {
    return resultOf(error);
  }
  if (const DWORD error = writeAll(temporary.handle(), bytes, size);
      error != 0) {
    return resultOf(error);
  }
  return resultOf(temporary.commit(wide, 0, /*flush=*/false));
}

// Opens what is under `name` for writing, without creating, and with
// DELETE where the file's access list or its folder's grants it; a file the
// user may write but not delete is opened without. A program that has the
// file open without sharing it is given a moment to let go. Returns 0 or
// the error code.
DWORD openExisting(const WideName& name, HANDLE& existing,
                   bool& deleteGranted) {
  const auto open = [&name](DWORD access) {
    return CreateFileW(name, GENERIC_WRITE | READ_CONTROL | access, kShareAll,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  return retryWhileHeld(name, [&] {
    existing = open(DELETE);
    deleteGranted = existing != INVALID_HANDLE_VALUE;
    if (existing == INVALID_HANDLE_VALUE &&
        GetLastError() == ERROR_ACCESS_DENIED) {
      existing = open(0);
    }
    return existing == INVALID_HANDLE_VALUE ? GetLastError() : DWORD{0};
  });
}

}  // namespace

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  WideName wide;
  if (const DWORD error = widen(name, wide); error != 0) {
    return resultOf(error);
  }
  ConsoleEventsHeld consoleEventsHeld;
  // Opening for writing is what decides whether the file may be written (a
  // directory or an access list that refuses the user fails with
  // ERROR_ACCESS_DENIED); nothing is created or truncated yet. What gets
  // done next is decided on what that open found.
  HANDLE existing = INVALID_HANDLE_VALUE;
  bool deleteGranted = false;
  WindowsEntry entry;
  BY_HANDLE_FILE_INFORMATION info{};
  if (const DWORD error = openExisting(wide, existing, deleteGranted);
      error != 0) {
    if (error != ERROR_FILE_NOT_FOUND) {
      return resultOf(error);
    }
    entry.kind = WindowsEntryKind::kNone;
  } else if (GetFileType(existing) != FILE_TYPE_DISK) {
    entry.kind = WindowsEntryKind::kOther;
  } else {
    if (!GetFileInformationByHandle(existing, &info)) {
      return closeWith(existing, GetLastError());
    }
    // The handle is a link's target's; the name's own attributes tell a
    // link (and where they cannot be read, the file is kept as it is).
    const DWORD own = GetFileAttributesW(wide);
    entry.kind = WindowsEntryKind::kDiskFile;
    entry.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.reparsePoint = own == INVALID_FILE_ATTRIBUTES ||
                         (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.links = info.nNumberOfLinks;
    entry.deleteGranted = deleteGranted;
    entry.persistentAcls = keepsAccessLists(existing);
    entry.ownedByUser = entry.persistentAcls && ownedByUser(existing);
  }

  const SavePlan plan = planWindowsSave(entry);
  switch (plan.action) {
    case SaveAction::kCreate:
      return saveNewFile(name, wide, bytes, size);
    case SaveAction::kReplace:
      return replaceOwnFile(name, wide, existing, entry, info.dwFileAttributes,
                            plan, bytes, size);
    case SaveAction::kWriteInPlace:
      return resultOf(truncateWriteAndClose(existing, bytes, size));
    case SaveAction::kWriteThrough:
      // A device or pipe: written as any program would, not emptied (it
      // has no end to set), and a write that waits can be interrupted.
      consoleEventsHeld.release();
      return resultOf(writeAndClose(existing, bytes, size));
    case SaveAction::kRefuse:
      break;
  }
  (void)CloseHandle(existing);
  return SaveResult{static_cast<int>(ERROR_ACCESS_DENIED),
                    refusalText(plan.refusal)};
}

const char* saveErrorText(SaveResult result) {
  static char text[512];
  wchar_t wide[512];
  const auto code = static_cast<DWORD>(result.systemError);
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, wide, static_cast<DWORD>(sizeof wide / sizeof wide[0]), nullptr);
  // The system's text ends with a line end, which the caller supplies.
  while (length > 0 &&
         (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
          wide[length - 1] == L' ')) {
    --length;
  }
  // In the console's code page, which is what shows the message.
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) {
    codePage = CP_ACP;
  }
  const int bytes =
      length == 0 ? 0
                  : WideCharToMultiByte(
                        codePage, 0, wide, static_cast<int>(length), text,
                        static_cast<int>(sizeof text) - 1, nullptr, nullptr);
  if (bytes <= 0) {
    (void)std::snprintf(text, sizeof text, "system error %lu", code);
  } else {
    text[bytes] = '\0';
  }
  if (result.why != nullptr) {
    const std::size_t used = std::strlen(text);
    (void)std::snprintf(text + used, sizeof text - used, " (%s)", result.why);
  }
  return text;
}

}  // namespace pal256
