// saveFile for Windows, on the Win32 API: names are UTF-8, turned into wide
// strings for the system; errors are GetLastError() codes.
// rand_s, from the system's random source; the C runtime's own switch.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "save/file_metadata_windows.h"
#include "save/save_file.h"
#include "save/save_plan.h"

namespace pal256 {
namespace {

// pal256's own limit on a name, in UTF-16 units with the temporary suffix:
// the system takes longer ones (the manifest is longPathAware), but a run
// only ever saves short names in the working directory, and this keeps
// every name on the stack.
constexpr int kMaxName = 1024;
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using WideName = wchar_t[kMaxName];

// How long a save waits, in all, for other programs (another pal256 run, a
// viewer) to let go of the file it replaces, and how often it tries again.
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

// Whether `error`, from opening the file a look found under `name` for
// writing (`renaming` false) or renaming over it, means that another program
// has the file for now: a sharing violation; access denied to a rename over
// a file the save could open for writing and deleting, which another
// program has open without sharing its deletion; or access denied to an
// open of a file that cannot even be looked at any more, whose deletion is
// pending while another program still has it open. A file whose access
// list refuses the user can still be looked at: that fails at once.
bool heldByOthers(DWORD error, const WideName& name, bool renaming) {
  if (error == ERROR_SHARING_VIOLATION) {
    return true;
  }
  return error == ERROR_ACCESS_DENIED &&
         (renaming || (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES &&
                       GetLastError() == ERROR_ACCESS_DENIED));
}

// Runs `attempt` (which returns 0 or an error code) until it succeeds, fails
// for another reason than other programs holding `name`, or `deadline`
// (GetTickCount64's) has passed. Returns its last result.
template <typename Attempt>
DWORD retryWhileHeld(const WideName& name, bool renaming, ULONGLONG deadline,
                     Attempt attempt) {
  for (;;) {
    const DWORD error = attempt();
    if (error == 0 || !heldByOthers(error, name, renaming) ||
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

// Empties the file open as `file` (at its start), writes and closes it;
// returns 0 or the first error code. The handle is closed in every case.
DWORD writeInPlace(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
  DWORD error =
      SetEndOfFile(file) ? writeAll(file, bytes, size) : GetLastError();
  // A full disk may first show at close, so its result counts too.
  if (!CloseHandle(file) && error == 0) {
    error = GetLastError();
  }
  return error;
}

// Ctrl+C, Ctrl+Break and closing the console window end the program from a
// thread of the system's. While a run's saves go on they wait, so that none
// leaves a temporary behind or a file written in place half-way; the end of
// the hold then ends the program, with the exit code the system's own
// handler gives.
constexpr UINT kInterruptedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// NOLINTBEGIN: the console's handler shares these with the hold
SRWLOCK consoleLock = SRWLOCK_INIT;
bool holding = false;      // under consoleLock
bool interrupted = false;  // under consoleLock
// NOLINTEND

BOOL WINAPI onConsoleEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&consoleLock);
  if (!holding) {
    // Still holding the lock, so that no hold starts meanwhile.
    ExitProcess(kInterruptedExitCode);
  }
  interrupted = true;
  ReleaseSRWLockExclusive(&consoleLock);
  Sleep(INFINITE);  // the end of the hold ends the process
  return TRUE;
}

// "dir\\name" -> "dir\\.name.<16 hex digits>": unpredictable, and beside the
// name so that the final move stays within one volume. Returns 0 or the
// error code.
DWORD temporaryName(const WideName& name, WideName& temporary) {
  unsigned int random[2] = {};
  for (unsigned int& word : random) {
    if (rand_s(&word) != 0) {
      return ERROR_INTERNAL_ERROR;
    }
  }
  const wchar_t* base = name;  // the final part, after any folder
  for (const wchar_t* at = name; *at != L'\0'; ++at) {
    base = *at == L'/' || *at == L'\\' || *at == L':' ? at + 1 : base;
  }
  const int length = std::swprintf(temporary, kMaxName, L"%.*ls.%ls.%08x%08x",
                                   static_cast<int>(base - name), name, base,
                                   random[0], random[1]);
  return length < 0 ? ERROR_FILENAME_EXCED_RANGE : 0;
}

// Renames the open `file` to `name`, replacing what is there if `replace`:
// as POSIX does (others may have the old file open; Windows 10 1607 and
// later, on NTFS), else as Windows always could. Returns 0 or the error
// code: ERROR_ALREADY_EXISTS for a name taken where `replace` is false.
DWORD renameByHandle(HANDLE file, const WideName& name, bool replace) {
  const std::size_t nameBytes = std::wcslen(name) * sizeof(wchar_t);
  // The structure ends in the name; room for the longest, suitably aligned.
  union {
    FILE_RENAME_INFO info;
    // cppcheck-suppress unusedStructMember ; sizes and aligns the room
    char bytes[sizeof(FILE_RENAME_INFO) + sizeof(WideName)];
  } rename{};
  rename.info.FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename.info.FileName, name, nameBytes);
  rename.info.Flags = FILE_RENAME_FLAG_POSIX_SEMANTICS |
                      (replace ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS : 0);
  if (SetFileInformationByHandle(file, kFileRenameInfoEx, &rename,
                                 static_cast<DWORD>(sizeof rename))) {
    return 0;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS ||
      GetLastError() == ERROR_FILE_EXISTS) {
    return ERROR_ALREADY_EXISTS;
  }
  rename.info.Flags = 0;
  rename.info.ReplaceIfExists = replace ? TRUE : FALSE;  // the first byte
  if (SetFileInformationByHandle(file, FileRenameInfo, &rename,
                                 static_cast<DWORD>(sizeof rename))) {
    return 0;
  }
  return GetLastError() == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS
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

  // Creates the file beside `name` and writes `bytes` to it. Returns 0 or
  // the error code.
  DWORD write(const WideName& name, const std::uint8_t* bytes,
              std::size_t size) {
    DWORD error = temporaryName(name, path_);
    if (error == 0) {
      // 64 random bits: a name taken already is someone's attempt to guess,
      // which the save's next look survives.
      file_ = CreateFileW(
          path_,
          GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER, 0,
          nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      error = file_ != INVALID_HANDLE_VALUE ? writeAll(file_, bytes, size)
                                            : GetLastError();
    }
    if (file_ == INVALID_HANDLE_VALUE) {
      path_[0] = L'\0';  // not ours: never to be removed
    }
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
  }

  [[nodiscard]] HANDLE handle() const { return file_; }

  // Gives the complete file `attributes` (no longer hidden, unless those
  // say so), flushes it to the disk if `replace`, and moves it to `name`:
  // over the old file if `replace`, waiting until `deadline` for other
  // programs that have it open; else only while the name is free. Returns
  // 0 or the first error code (ERROR_ALREADY_EXISTS: the name was taken);
  // on an error the temporary is removed and `name` keeps what it had. Once
  // moved, the save has succeeded: not even the close can undo it, and its
  // result is not asked.
  DWORD commit(const WideName& name, DWORD attributes, bool replace,
               ULONGLONG deadline) {
    DWORD error = setAttributes(file_, attributes | FILE_ATTRIBUTE_ARCHIVE);
    if (error == 0 && replace && !FlushFileBuffers(file_)) {
      error = GetLastError();
    }
    if (error == 0) {
      error = retryWhileHeld(name, /*renaming=*/true, deadline, [&] {
        return renameByHandle(file_, name, replace);
      });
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
  return SaveResult{static_cast<int>(error), Refusal::kNone};
}

SaveResult refused(Refusal why) {
  return SaveResult{static_cast<int>(ERROR_ACCESS_DENIED),
                    why == Refusal::kDirectory ? Refusal::kNone : why};
}

// `existing` is a file of the user's with a single name, open for writing
// with DELETE: replaced by a new file once that looks the same; else what
// the plan says after the failure. The temporary is the user's alone while
// its bytes are written; then it takes the owner and access list, the
// attributes, and reaches the disk; then it takes the name.
SaveResult replaceOwnFile(const WideName& name, HANDLE existing,
                          const WindowsEntry& entry, DWORD attributes,
                          const SavePlan& plan, const std::uint8_t* bytes,
                          std::size_t size, ULONGLONG deadline) {
  TemporaryFile temporary;
  DWORD error = temporary.write(name, bytes, size);
  bool ready = error == 0;
  ReplaceFailure failure = ReplaceFailure::kOther;
  if (error == ERROR_ACCESS_DENIED) {
    failure = ReplaceFailure::kNoTemporary;
  } else if (ready && entry.persistentAcls) {
    // A volume that keeps no owners and access lists has none to give.
    ready = takeOverSecurity(existing, temporary.handle(), failure, error);
  }
  if (ready) {
    (void)CloseHandle(existing);  // opened for writing only; nothing written
    return resultOf(temporary.commit(name, attributes & kKeptAttributes,
                                     /*replace=*/true, deadline));
  }
  temporary.discard();
  const SavePlan next = planAfterFailedReplace(plan, failure);
  if (next.action == SaveAction::kWriteInPlace) {
    return resultOf(writeInPlace(existing, bytes, size));
  }
  (void)CloseHandle(existing);
  return next.action == SaveAction::kRefuse ? refused(next.refusal)
                                            : resultOf(error);
}

// Nothing stands under the name: the bytes go to a new file, which then
// gets the access list any new file gets there, and the name while it is
// free (ERROR_ALREADY_EXISTS if not).
DWORD saveNewFile(const WideName& name, const std::uint8_t* bytes,
                  std::size_t size) {
  TemporaryFile temporary;
  if (const DWORD error = temporary.write(name, bytes, size); error != 0) {
    return error;
  }
  return temporary.commit(name, 0, /*replace=*/false, 0);
}

// What a reparse point with `tag` is: a symbolic link or junction (any name
// surrogate), WSL's special files (their tags, from ntifs.h), or a file
// (a cloud-file placeholder, a deduplicated file): kNone.
Refusal whatReparsePointIs(DWORD tag) {
  constexpr DWORD kAfUnix = 0x80000023;
  constexpr DWORD kLxFifo = 0x80000024;
  constexpr DWORD kLxCharacterDevice = 0x80000025;
  constexpr DWORD kLxBlockDevice = 0x80000026;
  if (IsReparseTagNameSurrogate(tag)) {
    return Refusal::kNameSurrogate;
  }
  return tag == kAfUnix                                       ? Refusal::kSocket
         : tag == kLxFifo                                     ? Refusal::kFifo
         : tag == kLxCharacterDevice || tag == kLxBlockDevice ? Refusal::kDevice
                                                              : Refusal::kNone;
}

// Whether the file open as `file` has alternate data streams besides its
// bytes. Where the system cannot say (FAT, Wine), only a volume that can
// hold none has none.
bool hasStreams(HANDLE file) {
  // FILE_STREAM_INFO entries, one per stream, each ending in its name.
  alignas(FILE_STREAM_INFO) char streams[4096];
  if (GetFileInformationByHandleEx(file, FileStreamInfo, streams,
                                   sizeof streams) == FALSE) {
    DWORD flags = 0;
    return GetLastError() == ERROR_MORE_DATA ||
           (GetLastError() != ERROR_HANDLE_EOF &&
            (GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr,
                                           &flags, nullptr, 0) == FALSE ||
             (flags & FILE_NAMED_STREAMS) != 0));
  }
  // The file's own bytes are the unnamed stream "::$DATA".
  const auto* const first = reinterpret_cast<const FILE_STREAM_INFO*>(streams);
  return first->NextEntryOffset != 0;
}

// One look at what stands under `name`, without following a reparse point:
// what it is, and for a file its identity (volume and file index) and
// attributes. Returns 0 or the error code.
struct Look {
  WindowsEntry entry;
  BY_HANDLE_FILE_INFORMATION info{};
};
DWORD lookAt(const WideName& name, Look& look) {
  const HANDLE file = CreateFileW(
      name, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      look.entry.kind = EntryKind::kNone;
      return 0;
    }
    return error;
  }
  WindowsEntry& entry = look.entry;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  DWORD error = 0;
  entry.kind = EntryKind::kNotAFile;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    entry.what = Refusal::kDevice;
  } else if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag,
                                           sizeof tag) ||
             !GetFileInformationByHandle(file, &look.info)) {
    error = GetLastError();
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.what = Refusal::kDirectory;
  } else if (const Refusal what =
                 (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                     ? whatReparsePointIs(tag.ReparseTag)
                     : Refusal::kNone;
             what != Refusal::kNone) {
    entry.what = what;
  } else {
    entry.kind = EntryKind::kFile;
    entry.readOnly = (tag.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.encrypted = (tag.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
    entry.links = look.info.nNumberOfLinks;
    entry.persistentAcls = keepsAccessLists(file);
    entry.ownedByUser = entry.persistentAcls && ownedByUser(file);
    entry.hasStreams = hasStreams(file);
  }
  (void)CloseHandle(file);
  return error;
}

// Opens the file a look found under `name` for writing, without creating,
// and with DELETE where the file's access list or its folder's grants it
// (a file the user may write but not delete is opened without). A program
// that has the file open without sharing it is given until `deadline` to
// let go. Returns 0 with `existing` open, or the error code; `existing`
// stays closed if the file opened is not the one looked at (something else
// took the name meanwhile).
DWORD openLooked(const WideName& name, const Look& look, HANDLE& existing,
                 bool& deleteGranted, ULONGLONG deadline) {
  const auto open = [&name](DWORD access) {
    return CreateFileW(name, GENERIC_WRITE | READ_CONTROL | access, kShareAll,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const DWORD error = retryWhileHeld(name, /*renaming=*/false, deadline, [&] {
    existing = open(DELETE);
    deleteGranted = existing != INVALID_HANDLE_VALUE;
    if (existing == INVALID_HANDLE_VALUE &&
        GetLastError() == ERROR_ACCESS_DENIED) {
      existing = open(0);
    }
    return existing == INVALID_HANDLE_VALUE ? GetLastError() : DWORD{0};
  });
  if (error != 0) {
    existing = INVALID_HANDLE_VALUE;
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
  }
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!GetFileInformationByHandle(existing, &opened) ||
      opened.dwVolumeSerialNumber != look.info.dwVolumeSerialNumber ||
      opened.nFileIndexHigh != look.info.nFileIndexHigh ||
      opened.nFileIndexLow != look.info.nFileIndexLow) {
    (void)CloseHandle(existing);
    existing = INVALID_HANDLE_VALUE;
  }
  return 0;
}

// How often a save looks at a name that others keep changing under it.
constexpr int kLooks = 4;

}  // namespace

SignalsHeld::SignalsHeld() {
  (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  AcquireSRWLockExclusive(&consoleLock);
  holding = true;
  ReleaseSRWLockExclusive(&consoleLock);
}

SignalsHeld::~SignalsHeld() {
  AcquireSRWLockExclusive(&consoleLock);
  holding = false;
  if (interrupted) {
    ExitProcess(kInterruptedExitCode);
  }
  ReleaseSRWLockExclusive(&consoleLock);
  (void)SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  WideName wide;
  if (const DWORD error = widen(name, wide); error != 0) {
    return resultOf(error);
  }
  // Each look decides on what stands under the name now, without following
  // a reparse point; what the plan opens must be what was looked at. A name
  // that changes meanwhile (a create finds it taken) is looked at again.
  const ULONGLONG deadline = GetTickCount64() + kWaitForOthersMs;
  for (int attempt = 0; attempt < kLooks; ++attempt) {
    Look look;
    if (const DWORD error = lookAt(wide, look); error != 0) {
      return resultOf(error);
    }
    SavePlan plan = planWindowsSave(look.entry);
    if (plan.action == SaveAction::kRefuse) {
      return refused(plan.refusal);
    }
    if (plan.action == SaveAction::kCreate) {
      const DWORD error = saveNewFile(wide, bytes, size);
      if (error == ERROR_ALREADY_EXISTS) {
        continue;  // taken meanwhile: look again
      }
      return resultOf(error);
    }
    HANDLE existing = INVALID_HANDLE_VALUE;
    if (const DWORD error = openLooked(wide, look, existing,
                                       look.entry.deleteGranted, deadline);
        error != 0) {
      return resultOf(error);
    }
    if (existing == INVALID_HANDLE_VALUE) {
      continue;  // changed meanwhile: look again
    }
    // The open tells the last fact: whether a rename may replace the file.
    plan = planWindowsSave(look.entry);
    if (plan.action == SaveAction::kRefuse) {
      (void)CloseHandle(existing);
      return refused(plan.refusal);
    }
    if (plan.action == SaveAction::kWriteInPlace) {
      return resultOf(writeInPlace(existing, bytes, size));
    }
    return replaceOwnFile(wide, existing, look.entry,
                          look.info.dwFileAttributes, plan, bytes, size,
                          deadline);
  }
  return SaveResult{static_cast<int>(ERROR_FILE_EXISTS),
                    Refusal::kNameKeptChanging};
}

const char* saveErrorText(SaveResult result) {
  if (refusalSaysAll(result.refusal)) {
    return refusalText(result.refusal);
  }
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
  const UINT codePage =
      GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : CP_ACP;
  const int bytes =
      length == 0 ? 0
                  : WideCharToMultiByte(
                        codePage, 0, wide, static_cast<int>(length), text,
                        static_cast<int>(sizeof text) - 1, nullptr, nullptr);
  const int used =
      bytes > 0 ? bytes
                : std::snprintf(text, sizeof text, "system error %lu", code);
  const char* const why = refusalText(result.refusal);
  (void)std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used),
                      why != nullptr ? " (%s)" : "", why);
  return text;
}

}  // namespace pal256
