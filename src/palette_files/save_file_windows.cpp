// saveFile for Windows, on the Win32 API: names are UTF-8, turned into wide
// strings for the system; errors are GetLastError() codes.
// rand_s, from the system's random source; the C runtime's own switch.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "palette_files/save_file.h"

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

// Whether the access list of `name` refuses this user writing it: then
// waiting cannot help. A list the user may not even read refuses too.
bool accessListRefusesWriting(const WideName& name) {
  constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION |
                                         GROUP_SECURITY_INFORMATION |
                                         DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  (void)GetFileSecurityW(name, kWhat, nullptr, 0, &needed);
  if (needed == 0) {
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  auto* const descriptor =
      static_cast<PSECURITY_DESCRIPTOR>(LocalAlloc(LMEM_FIXED, needed));
  HANDLE process = nullptr;
  HANDLE token = nullptr;
  BOOL allowed = TRUE;
  if (descriptor != nullptr &&
      GetFileSecurityW(name, kWhat, descriptor, needed, &needed) &&
      OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY,
                       &process) &&
      DuplicateToken(process, SecurityImpersonation, &token)) {
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE,
                               FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD access = FILE_GENERIC_WRITE;
    MapGenericMask(&access, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    if (!AccessCheck(descriptor, token, access, &mapping, &privileges,
                     &privilegesSize, &granted, &allowed)) {
      allowed = TRUE;  // cannot tell: treat it as another program's doing
    }
  }
  if (token != nullptr) {
    (void)CloseHandle(token);
  }
  if (process != nullptr) {
    (void)CloseHandle(process);
  }
  (void)LocalFree(descriptor);
  return allowed == FALSE;
}

// Whether `error`, from opening or replacing `name`, means that another
// program has the file open for now: a sharing violation, or access denied
// to a file that is neither read-only nor a directory and whose access list
// lets the user write it (a file another program is deleting, or renaming
// over one that another program has open).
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
// thread of the system's. While a temporary file exists they wait, so that
// none is left behind: the save ends the program as soon as its temporary
// is renamed or removed, with the exit code the system's own handler gives.
constexpr UINT kInterruptedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT
SRWLOCK consoleLock = SRWLOCK_INIT;
bool temporaryExists = false;  // under consoleLock
bool interrupted = false;      // under consoleLock

BOOL WINAPI onConsoleEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&consoleLock);
  if (!temporaryExists) {
    // Still holding the lock, so that no save starts meanwhile.
    ExitProcess(kInterruptedExitCode);
  }
  interrupted = true;
  ReleaseSRWLockExclusive(&consoleLock);
  Sleep(INFINITE);  // the save ends the process
  return TRUE;
}

// Marks whether a temporary exists; once none does, ends the program if
// the console asked for that meanwhile.
void setTemporaryExists(bool exists) {
  static bool handlerInstalled = false;
  if (!handlerInstalled) {
    handlerInstalled = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  }
  AcquireSRWLockExclusive(&consoleLock);
  temporaryExists = exists;
  if (!exists && interrupted) {
    ExitProcess(kInterruptedExitCode);
  }
  ReleaseSRWLockExclusive(&consoleLock);
}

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

// Sets the attributes of the open `file` (0 leaves them).
DWORD setAttributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times of zero are left as they are
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)
             ? 0
             : GetLastError();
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

// Whether `error` says that a call on a handle is not there at all (an
// older system, a file system that lacks it), so that the same done by
// name is worth a try.
bool notSupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// A hidden temporary file beside the name being saved, under a name nobody
// can guess, open for writing, renaming, deleting and setting its access
// list; renamed over the name once complete, and removed on every other
// way out, through its handle wherever the system allows.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the empty file beside `name`. Returns 0 or the error code.
  DWORD create(const char* name) {
    setTemporaryExists(true);
    guarded_ = true;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0;
         attempt < kTemporaryNameAttempts &&
         (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
         ++attempt) {
      error = temporaryName(name, path_);
      if (error == 0) {
        file_ =
            CreateFileW(path_, GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
          return 0;
        }
        error = GetLastError();
      }
      path_[0] = L'\0';  // not ours: never to be removed
    }
    discard();
    return error;
  }

  [[nodiscard]] HANDLE handle() const { return file_; }

  // Writes `bytes`, flushes them to the disk if `flush`, moves the file
  // over `name`, waiting a little for other programs that have the old file
  // open, and gives it `attributes` (no longer hidden, unless those say
  // so). Returns 0 or the first error code; on an error before the move the
  // temporary is removed and `name` keeps what it had.
  DWORD finish(const WideName& name, DWORD attributes,
               const std::uint8_t* bytes, std::size_t size, bool flush) {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;  // as any write sets it
    DWORD error = writeAll(file_, bytes, size);
    if (error == 0 && flush && !FlushFileBuffers(file_)) {
      error = GetLastError();
    }
    if (error == 0) {
      error = retryWhileHeld(name, [&] { return renameByHandle(file_, name); });
      if (error == 0) {
        path_[0] = L'\0';  // it is `name` now
        error = setAttributes(file_, attributes);
      }
    }
    if (error != 0 && notSupported(error) && path_[0] != L'\0') {
      error = finishByName(name, attributes);
    }
    HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    // A full disk may first show at close, so its result counts too.
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && error == 0) {
      error = GetLastError();
    }
    discard();
    return error;
  }

  // Closes and removes the file if it is still there, and lets a console
  // event that waited meanwhile end the program.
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
    if (guarded_) {
      guarded_ = false;
      setTemporaryExists(false);
    }
  }

 private:
  // Where the handle calls are missing: closes the file and moves it by
  // name. Returns 0 or the error code.
  DWORD finishByName(const WideName& name, DWORD attributes) {
    HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) {
      return GetLastError();
    }
    const DWORD error = retryWhileHeld(name, [&] {
      return MoveFileExW(path_, name, MOVEFILE_REPLACE_EXISTING)
                 ? DWORD{0}
                 : GetLastError();
    });
    if (error != 0) {
      return error;
    }
    path_[0] = L'\0';
    return SetFileAttributesW(name, attributes) ? 0 : GetLastError();
  }

  WideName path_{};
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool guarded_ = false;
};

// Whether `owner` is the owner every file this program creates gets, so
// that a replacement keeps the owner.
bool ownedLikeNewFiles(PSID owner) {
  HANDLE token = nullptr;
  if (owner == nullptr ||
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  union {
    TOKEN_OWNER info;
    // cppcheck-suppress unusedStructMember ; sizes and aligns the room
    char bytes[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
  } tokenOwner{};
  DWORD size = 0;
  const bool same = GetTokenInformation(token, TokenOwner, &tokenOwner,
                                        sizeof tokenOwner, &size) != FALSE &&
                    EqualSid(owner, tokenOwner.info.Owner) != FALSE;
  (void)CloseHandle(token);
  return same;
}

// What becomes of replacing `existing` by the new `file`.
enum class Takeover { kGiven, kWriteInPlace, kFailed };

// Gives the new `file` the access list of `existing` where that list is
// the file's own (explicit entries, or protected from inheritance); a list
// inherited from the folder is inherited by the new file too. A file owned
// by someone other than whom the new file would belong to is written in
// place instead, so that it keeps its owner.
Takeover takeOverAccessList(HANDLE existing, HANDLE file, DWORD& error) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  error =
      GetSecurityInfo(existing, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &list, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD
               ? Takeover::kWriteInPlace
               : Takeover::kFailed;
  }
  Takeover result = Takeover::kGiven;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool own =
      GetSecurityDescriptorControl(descriptor, &control, &revision) == FALSE ||
      (control & SE_DACL_PROTECTED) != 0 || list == nullptr;
  for (WORD i = 0; !own && i < list->AceCount; ++i) {
    void* entry = nullptr;
    own = GetAce(list, i, &entry) == FALSE ||
          (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0;
  }
  if (!ownedLikeNewFiles(owner)) {
    result = Takeover::kWriteInPlace;
  } else if (own) {
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0
             ? PROTECTED_DACL_SECURITY_INFORMATION
             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, list,
                            nullptr);
    if (error != ERROR_SUCCESS) {
      result = error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD
                   ? Takeover::kWriteInPlace
                   : Takeover::kFailed;
    }
  }
  (void)LocalFree(descriptor);
  return result;
}

// Writes through the handle of what is already under the name.
SaveResult saveInPlace(HANDLE existing, const std::uint8_t* bytes,
                       std::size_t size) {
  return {static_cast<int>(truncateWriteAndClose(existing, bytes, size))};
}

SaveResult closeWith(HANDLE existing, DWORD error) {
  (void)CloseHandle(existing);
  return {static_cast<int>(error)};
}

}  // namespace

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  WideName wide;
  if (const DWORD error = widen(name, wide); error != 0) {
    return {static_cast<int>(error)};
  }
  // Opening for writing is what decides whether the file may be written (a
  // read-only file, a directory or an access list that refuses the user
  // fails with ERROR_ACCESS_DENIED); nothing is created or truncated yet. A
  // program that has the file open without sharing it is given a moment to
  // let go.
  HANDLE existing = INVALID_HANDLE_VALUE;
  DWORD error = retryWhileHeld(wide, [&] {
    existing =
        CreateFileW(wide, GENERIC_WRITE | READ_CONTROL, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return existing == INVALID_HANDLE_VALUE ? GetLastError() : DWORD{0};
  });
  if (existing == INVALID_HANDLE_VALUE) {
    if (error != ERROR_FILE_NOT_FOUND) {
      return {static_cast<int>(error)};
    }
    TemporaryFile temporary;
    if (error = temporary.create(name); error != 0) {
      return {static_cast<int>(error)};
    }
    return {static_cast<int>(
        temporary.finish(wide, 0, bytes, size, /*flush=*/false))};
  }

  // A device or a pipe is written in place, as any program writing to it
  // would.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(existing) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(existing, &info)) {
    return saveInPlace(existing, bytes, size);
  }
  // Windows refuses to open a read-only file for writing, but Wine run as
  // root does not; ask the attribute itself.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return closeWith(existing, ERROR_ACCESS_DENIED);
  }
  // A symbolic link (the handle is its target's) or a file with other names
  // (hard links) is written in place too, so that it stays what it is.
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      info.nNumberOfLinks != 1) {
    return saveInPlace(existing, bytes, size);
  }
  TemporaryFile temporary;
  if (error = temporary.create(name); error != 0) {
    // A folder that takes no new files may still hold a writable file.
    return error == ERROR_ACCESS_DENIED ? saveInPlace(existing, bytes, size)
                                        : closeWith(existing, error);
  }
  switch (takeOverAccessList(existing, temporary.handle(), error)) {
    case Takeover::kWriteInPlace:
      temporary.discard();
      return saveInPlace(existing, bytes, size);
    case Takeover::kFailed:
      return closeWith(existing, error);
    case Takeover::kGiven:
      break;
  }
  (void)CloseHandle(existing);  // opened for writing only; nothing written
  // The bytes reach the disk before the rename, so that a crash leaves the
  // old file or the new one under the name, never an empty one.
  return {static_cast<int>(
      temporary.finish(wide, info.dwFileAttributes & kKeptAttributes, bytes,
                       size, /*flush=*/true))};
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
    return text;
  }
  text[bytes] = '\0';
  return text;
}

}  // namespace pal256
