// saveFile for Windows, on the Win32 API: names are UTF-8, turned into wide
// strings for the system; errors are GetLastError() codes.
#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "palette_files/save_file.h"

namespace pal256 {
namespace {

// Room for any name the system takes without the long-path prefix, with the
// temporary suffix.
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
// to a file that is neither read-only nor a directory.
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
             0;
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

// "dir\name" -> "dir\.name.<pid>.<attempt>", beside the name so that the
// final move stays within one volume. Returns 0 or the error code.
DWORD temporaryName(const char* name, int attempt, WideName& temporary) {
  const char* base = name;
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\' || *at == ':') {
      base = at + 1;
    }
  }
  char narrow[kMaxName];
  const int length = std::snprintf(narrow, sizeof narrow, "%.*s.%s.%lu.%d",
                                   static_cast<int>(base - name), name, base,
                                   GetCurrentProcessId(), attempt);
  if (length < 0 || length >= kMaxName) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  return widen(narrow, temporary);
}

// Creates a new, empty temporary file beside `name` with `attributes` (of
// kKeptAttributes), open for writing, renaming and setting its access list.
// Returns its handle, or INVALID_HANDLE_VALUE with `error` set.
HANDLE createTemporary(const char* name, DWORD attributes, WideName& temporary,
                       DWORD& error) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    error = temporaryName(name, attempt, temporary);
    if (error != 0) {
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = CreateFileW(
        temporary, GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr, CREATE_NEW,
        attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // CreateFileW leaves out some attributes (not content-indexed).
      FILE_BASIC_INFO basic{};  // times of zero are left as they are
      basic.FileAttributes = attributes | FILE_ATTRIBUTE_ARCHIVE;
      if (attributes != 0 && !SetFileInformationByHandle(
                                 file, FileBasicInfo, &basic, sizeof basic)) {
        error = GetLastError();
        (void)CloseHandle(file);
        (void)DeleteFileW(temporary);
        return INVALID_HANDLE_VALUE;
      }
      return file;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// Renames the open `file` over `name`, which others may have open, as
// POSIX does. Returns false where the system or file system cannot (older
// Windows, FAT, Wine), leaving `file` as it was.
bool renameOverOpenFile(HANDLE file, const WideName& name) {
  const std::size_t nameBytes = std::wcslen(name) * sizeof(wchar_t);
  // The structure ends in the name; room for the longest, suitably aligned.
  union {
    FILE_RENAME_INFO info;
    // cppcheck-suppress unusedStructMember ; sizes and aligns the room
    char bytes[sizeof(FILE_RENAME_INFO) + sizeof(WideName)];
  } rename{};
  rename.info.Flags =
      FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename.info.FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename.info.FileName, name, nameBytes);
  return SetFileInformationByHandle(file, kFileRenameInfoEx, &rename,
                                    static_cast<DWORD>(sizeof rename)) != 0;
}

// Fills the temporary file and moves it over `name`, waiting a little for
// other programs that have the old file open; on any failure the temporary
// is removed and `name` keeps what it had.
SaveResult finishReplacing(HANDLE file, const WideName& temporary,
                           const WideName& name, const std::uint8_t* bytes,
                           std::size_t size) {
  DWORD error = writeAll(file, bytes, size);
  if (error == 0 && renameOverOpenFile(file, name)) {
    return {CloseHandle(file) ? 0 : static_cast<int>(GetLastError())};
  }
  // A full disk may first show at close, so its result counts too.
  if (!CloseHandle(file) && error == 0) {
    error = GetLastError();
  }
  if (error == 0) {
    error = retryWhileHeld(name, [&] {
      return MoveFileExW(temporary, name, MOVEFILE_REPLACE_EXISTING)
                 ? DWORD{0}
                 : GetLastError();
    });
  }
  if (error != 0) {
    // Best effort: the failure being reported is the one that matters.
    (void)DeleteFileW(temporary);
  }
  return {static_cast<int>(error)};
}

// Gives the new `file` the access list of `existing` where that list is
// the file's own (explicit entries, or protected from inheritance); a list
// inherited from the folder is inherited by the new file too. False if it
// cannot be read or given.
bool takeOverAccessList(HANDLE existing, HANDLE file) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(existing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, &list, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool own = !GetSecurityDescriptorControl(descriptor, &control, &revision) ||
             (control & SE_DACL_PROTECTED) != 0 || list == nullptr;
  for (WORD i = 0; !own && i < list->AceCount; ++i) {
    void* entry = nullptr;
    own = !GetAce(list, i, &entry) ||
          (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0;
  }
  bool given = true;
  if (own) {
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0
             ? PROTECTED_DACL_SECURITY_INFORMATION
             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    given = SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, list,
                            nullptr) == ERROR_SUCCESS;
  }
  (void)LocalFree(descriptor);
  return given;
}

// Writes through the handle of what is already under the name.
SaveResult saveInPlace(HANDLE existing, const std::uint8_t* bytes,
                       std::size_t size) {
  return {static_cast<int>(truncateWriteAndClose(existing, bytes, size))};
}

}  // namespace

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  WideName wide;
  if (const DWORD error = widen(name, wide); error != 0) {
    return {static_cast<int>(error)};
  }
  // Opening for writing is what decides whether the file may be written (a
  // read-only file or a directory is refused with ERROR_ACCESS_DENIED);
  // nothing is created or truncated yet. A program that has the file open
  // without sharing it is given a moment to let go.
  HANDLE existing = INVALID_HANDLE_VALUE;
  DWORD error = retryWhileHeld(wide, [&] {
    existing =
        CreateFileW(wide, GENERIC_WRITE | READ_CONTROL, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return existing == INVALID_HANDLE_VALUE ? GetLastError() : DWORD{0};
  });
  WideName temporary;
  if (existing == INVALID_HANDLE_VALUE) {
    if (error != ERROR_FILE_NOT_FOUND) {
      return {static_cast<int>(error)};
    }
    const HANDLE file = createTemporary(name, 0, temporary, error);
    if (file == INVALID_HANDLE_VALUE) {
      return {static_cast<int>(error)};
    }
    return finishReplacing(file, temporary, wide, bytes, size);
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
    (void)CloseHandle(existing);
    return {ERROR_ACCESS_DENIED};
  }
  // A symbolic link (the handle is its target's) or a file with other names
  // (hard links) is written in place too, so that it stays what it is.
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      info.nNumberOfLinks != 1) {
    return saveInPlace(existing, bytes, size);
  }
  const HANDLE file = createTemporary(
      name, info.dwFileAttributes & kKeptAttributes, temporary, error);
  if (file == INVALID_HANDLE_VALUE) {
    if (error == ERROR_ACCESS_DENIED) {
      // The folder takes no new files, but the file itself may be written.
      return saveInPlace(existing, bytes, size);
    }
    (void)CloseHandle(existing);
    return {static_cast<int>(error)};
  }
  if (!takeOverAccessList(existing, file)) {
    // Written in place, the file keeps what it had.
    (void)CloseHandle(file);
    (void)DeleteFileW(temporary);
    return saveInPlace(existing, bytes, size);
  }
  (void)CloseHandle(existing);  // opened for writing only; nothing written
  return finishReplacing(file, temporary, wide, bytes, size);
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
