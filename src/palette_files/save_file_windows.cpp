// saveFile for Windows, on the Win32 API: names are UTF-8, turned into wide
// strings for the system; errors are GetLastError() codes.
#include <windows.h>

#include <cstdio>
#include <cstring>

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

// Creates a new, empty temporary file beside `name`. Returns its handle, or
// INVALID_HANDLE_VALUE with `error` set.
HANDLE createTemporary(const char* name, WideName& temporary, DWORD& error) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    error = temporaryName(name, attempt, temporary);
    if (error != 0) {
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return file;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// Fills the temporary file and moves it over `name`; on any failure the
// temporary is removed and `name` keeps what it had.
SaveResult finishReplacing(HANDLE file, const WideName& temporary,
                           const WideName& name, const std::uint8_t* bytes,
                           std::size_t size) {
  DWORD error = writeAndClose(file, bytes, size);
  if (error == 0 && !MoveFileExW(temporary, name, MOVEFILE_REPLACE_EXISTING)) {
    error = GetLastError();
  }
  if (error != 0) {
    // Best effort: the failure being reported is the one that matters.
    (void)DeleteFileW(temporary);
  }
  return {static_cast<int>(error)};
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
  // nothing is created or truncated yet.
  const HANDLE existing =
      CreateFileW(wide, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  WideName temporary;
  DWORD error = 0;
  if (existing == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return {static_cast<int>(error)};
    }
    const HANDLE file = createTemporary(name, temporary, error);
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
  const HANDLE file = createTemporary(name, temporary, error);
  if (file == INVALID_HANDLE_VALUE) {
    if (error == ERROR_ACCESS_DENIED) {
      // The folder takes no new files, but the file itself may be written.
      return saveInPlace(existing, bytes, size);
    }
    (void)CloseHandle(existing);
    return {static_cast<int>(error)};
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
