// saveFile's system calls on Windows, on the Win32 API: names are UTF-8,
// turned into wide strings for the system; errors are GetLastError() codes.
// rand_s, from the system's random source; the C runtime's own switch.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "save/save_driver.h"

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

// Whether `error`, from opening the file under `name` for writing
// (`renaming` false) or renaming over it, means that another program has
// the file for now: a sharing violation; access denied to a rename over a
// file the save could open for writing and deleting, which another program
// has open without sharing its deletion; or access denied to an open of a
// file that cannot even be looked at any more, whose deletion is pending
// while another program still has it open. A file whose access list refuses
// the user can still be looked at: that fails at once.
bool heldByOthers(DWORD error, const WideName& name, bool renaming) {
  return error == ERROR_SHARING_VIOLATION ||
         (error == ERROR_ACCESS_DENIED &&
          (renaming || (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES &&
                        GetLastError() == ERROR_ACCESS_DENIED)));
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

// A security descriptor the system allocated, freed with it, and its owner
// and access list.
struct Descriptor {
  Descriptor() = default;
  ~Descriptor() { (void)LocalFree(descriptor); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  // Reads the owner and access list of the open `file`. Returns the error
  // code, or ERROR_SUCCESS.
  DWORD read(HANDLE file) {
    return GetSecurityInfo(
        file, SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
        &list, nullptr, &descriptor);
  }

  // Whether the list is protected from what the folder passes on.
  [[nodiscard]] bool isProtected() const {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(descriptor, &control, &revision) ==
               FALSE ||
           (control & SE_DACL_PROTECTED) != 0;
  }

  // Whether the list is the file's own: protected, absent (which grants
  // everyone everything), or with an entry set on the file itself.
  [[nodiscard]] bool listIsOwn() const {
    if (list == nullptr || isProtected()) {
      return true;
    }
    for (WORD i = 0; i < list->AceCount; ++i) {
      void* entry = nullptr;
      if (GetAce(list, i, &entry) == FALSE ||
          (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0) {
        return true;
      }
    }
    return false;
  }

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PSID owner = nullptr;
  PACL list = nullptr;
};

// Whether two access lists hold the same entries in the same order.
bool sameList(const ACL* a, const ACL* b) {
  return a == nullptr || b == nullptr
             ? a == b
             : a->AclSize == b->AclSize && std::memcmp(a, b, a->AclSize) == 0;
}

// Whether the file open as `file` (with READ_CONTROL) belongs to the user
// the program runs as: its owner is the token's user, or the token's
// default owner for new objects (an elevated administrator's).
bool ownedByUser(HANDLE file) {
  // Room for what GetTokenInformation gives: a pointer to the SID, the SID.
  union TokenSid {
    TOKEN_USER user;
    TOKEN_OWNER owner;
    // cppcheck-suppress unusedStructMember ; sizes and aligns the room
    char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  };
  Descriptor descriptor;
  HANDLE token = nullptr;
  if (descriptor.read(file) != ERROR_SUCCESS || descriptor.owner == nullptr ||
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  TokenSid user{};
  TokenSid owner{};
  DWORD size = 0;
  const bool own = (GetTokenInformation(token, TokenUser, &user, sizeof user,
                                        &size) != FALSE &&
                    EqualSid(descriptor.owner, user.user.User.Sid) != FALSE) ||
                   (GetTokenInformation(token, TokenOwner, &owner, sizeof owner,
                                        &size) != FALSE &&
                    EqualSid(descriptor.owner, owner.owner.Owner) != FALSE);
  (void)CloseHandle(token);
  return own;
}

// Gives the new file `to` the owner and access list of the file `from`
// that it replaces. A list of the file's own (explicit entries, or
// protected from inheritance) is copied; a list all inherited is left to
// the new file's own inheritance, which must give the same: one moved in
// from another folder would not be, and counts as not permitted
// (ERROR_ACCESS_DENIED), so that the file is written in place. Returns 0
// or the error code.
DWORD takeOverSecurity(HANDLE from, HANDLE to) {
  Descriptor old;
  Descriptor fresh;
  DWORD error = old.read(from);
  error = error == ERROR_SUCCESS ? fresh.read(to) : error;
  if (error != ERROR_SUCCESS) {
    return error;
  }
  const bool ownList = old.listIsOwn();
  if (!ownList && !sameList(old.list, fresh.list)) {
    return ERROR_ACCESS_DENIED;
  }
  // New files belong to the token's default owner, which for an elevated
  // administrator is not the user who owns the old file.
  if (old.owner != nullptr && fresh.owner != nullptr &&
      EqualSid(old.owner, fresh.owner) == FALSE) {
    error = SetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                            old.owner, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
      return error;
    }
  }
  if (!ownList) {
    return 0;
  }
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (old.isProtected() ? PROTECTED_DACL_SECURITY_INFORMATION
                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
  return SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, old.list,
                         nullptr);
}

// The final part of `name`, after any folder.
const wchar_t* baseOf(const wchar_t* name) {
  const wchar_t* base = name;
  for (const wchar_t* at = name; *at != L'\0'; ++at) {
    base = *at == L'/' || *at == L'\\' || *at == L':' ? at + 1 : base;
  }
  return base;
}

// Whether the folder that holds `name` belongs to the user, as ownedByUser
// says of a file; not if it cannot be asked.
bool folderOwnedByUser(const wchar_t* name) {
  WideName folder;  // "dir\\." for "dir\\name", "." for "name"
  (void)std::swprintf(folder, kMaxName, L"%.*ls.",
                      static_cast<int>(baseOf(name) - name), name);
  const HANDLE handle =
      CreateFileW(folder, READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool own = handle != INVALID_HANDLE_VALUE && ownedByUser(handle);
  (void)CloseHandle(handle);
  return own;
}

// What a reparse point with `tag` is: a symbolic link or junction (any name
// surrogate), WSL's special files (their tags, from ntifs.h), or a file
// (a cloud-file placeholder, a deduplicated file): nullptr.
const char* whatReparsePointIs(DWORD tag) {
  enum : DWORD { kAfUnix = 0x80000023, kLxFifo, kLxCharacter, kLxBlock };
  return IsReparseTagNameSurrogate(tag) != 0      ? kIsNameSurrogate
         : tag == kAfUnix                         ? kIsSocket
         : tag == kLxFifo                         ? kIsFifo
         : tag == kLxCharacter || tag == kLxBlock ? kIsDevice
                                                  : nullptr;
}

// Whether the file open as `file` has alternate data streams besides its
// bytes. Where the system cannot say (FAT, Wine), only a volume that can
// hold none has none.
bool hasStreams(HANDLE file, DWORD volumeFlags, bool volumeKnown) {
  // FILE_STREAM_INFO entries, one per stream, each ending in its name.
  alignas(FILE_STREAM_INFO) char streams[4096];
  if (GetFileInformationByHandleEx(file, FileStreamInfo, streams,
                                   sizeof streams) == FALSE) {
    return GetLastError() == ERROR_MORE_DATA ||
           (GetLastError() != ERROR_HANDLE_EOF &&
            (!volumeKnown || (volumeFlags & FILE_NAMED_STREAMS) != 0));
  }
  // The file's own bytes are the unnamed stream "::$DATA".
  const auto* const first = reinterpret_cast<const FILE_STREAM_INFO*>(streams);
  return first->NextEntryOffset != 0;
}

// What the open `file`, under `name`, is, and for a file its identity
// (volume and file index) and attributes. Returns 0 or the error code.
DWORD factsOf(HANDLE file, const wchar_t* name, WindowsEntry& entry,
              BY_HANDLE_FILE_INFORMATION& info) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  entry.kind = EntryKind::kNotAFile;
  entry.what = kIsDevice;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    return 0;
  }
  if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag,
                                    sizeof tag) ||
      !GetFileInformationByHandle(file, &info)) {
    return GetLastError();
  }
  entry.what = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? kIsDirectory
               : (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                   ? whatReparsePointIs(tag.ReparseTag)
                   : nullptr;
  if (entry.what != nullptr) {
    return 0;
  }
  // Where the volume cannot be asked, it is taken to keep owners and access
  // lists: the save then keeps them as it does on NTFS.
  DWORD flags = 0;
  const bool volumeKnown =
      GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags,
                                    nullptr, 0) != FALSE;
  entry.kind = EntryKind::kFile;
  entry.readOnly = (tag.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry.encrypted = (tag.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
  entry.links = info.nNumberOfLinks;
  entry.persistentAcls = !volumeKnown || (flags & FILE_PERSISTENT_ACLS) != 0;
  entry.ownedByUser = entry.persistentAcls && ownedByUser(file);
  entry.folderOwnedByUser =
      !entry.persistentAcls || entry.links == 1 || folderOwnedByUser(name);
  entry.hasStreams = hasStreams(file, flags, volumeKnown);
  return 0;
}

void closeHandle(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) {
    (void)CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
}

// The calls carryOutSave makes, for one name.
class WindowsSave {
 public:
  static constexpr int kRefused = ERROR_ACCESS_DENIED;
  static constexpr int kNameTaken = ERROR_FILE_EXISTS;

  WindowsSave() = default;
  ~WindowsSave() {
    closeHandle(file_);
    discardTemporary();
  }
  WindowsSave(const WindowsSave&) = delete;
  WindowsSave& operator=(const WindowsSave&) = delete;

  // UTF-8 to UTF-16. Returns 0 or the error code.
  int setName(const char* name) {
    const bool widened = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                             name, -1, name_, kMaxName) != 0;
    return widened ? 0
           : GetLastError() == ERROR_INSUFFICIENT_BUFFER
               ? ERROR_FILENAME_EXCED_RANGE
               : static_cast<int>(GetLastError());
  }

  // One look at what stands under the name, without following a reparse
  // point.
  int look(SavePlan& plan) {
    closeHandle(file_);
    WindowsEntry entry;
    const HANDLE file = CreateFileW(
        name_, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error == 0) {
      error = factsOf(file, name_, entry, looked_);
      (void)CloseHandle(file);
    }
    plan = planWindowsSave(entry);  // nothing there: kNone, a new file
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
  }

  // Opened for writing, and with DELETE where the file's access list or its
  // folder's grants it (a file the user may write but not delete is opened
  // without). A program that has the file open without sharing it is given
  // a while to let go. The plan is made again from the opened file, which
  // must be the one looked at. A reparse point is opened itself, unless the
  // look found one that is a file (a cloud-file placeholder, a deduplicated
  // file), whose bytes only its file system's filter reaches.
  int open(bool /*forWriting: a handle that may write*/, SavePlan& plan) {
    const DWORD itself =
        (looked_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
            ? 0
            : FILE_FLAG_OPEN_REPARSE_POINT;
    const auto openWith = [this, itself](DWORD access) {
      return CreateFileW(
          name_, GENERIC_WRITE | READ_CONTROL | FILE_READ_ATTRIBUTES | access,
          kShareAll, nullptr, OPEN_EXISTING, itself, nullptr);
    };
    WindowsEntry entry;
    DWORD error = retryWhileHeld(name_, /*renaming=*/false, deadline_, [&] {
      file_ = openWith(DELETE);
      entry.deleteGranted = file_ != INVALID_HANDLE_VALUE;
      if (file_ == INVALID_HANDLE_VALUE &&
          GetLastError() == ERROR_ACCESS_DENIED) {
        file_ = openWith(0);
      }
      return file_ == INVALID_HANDLE_VALUE ? GetLastError() : DWORD{0};
    });
    BY_HANDLE_FILE_INFORMATION opened{};
    error = error == 0 ? factsOf(file_, name_, entry, opened) : error;
    if (error == ERROR_FILE_NOT_FOUND ||
        (error == 0 &&
         (opened.nFileIndexLow != looked_.nFileIndexLow ||
          opened.nFileIndexHigh != looked_.nFileIndexHigh ||
          opened.dwVolumeSerialNumber != looked_.dwVolumeSerialNumber))) {
      return kLookAgain;
    }
    attributes_ = opened.dwFileAttributes;
    keepsAcls_ = entry.persistentAcls;
    plan = planWindowsSave(entry);
    return static_cast<int>(error);
  }

  static int openForWriting() { return 0; }  // open's handle may write

  int writeTemporary(const std::uint8_t* bytes, std::size_t size,
                     bool /*replacing: every temporary is private*/) {
    discardTemporary();
    // "dir\\name" -> "dir\\.name.<16 hex digits>": not to be guessed, and
    // beside the name so that the final move stays within one volume.
    unsigned int random[2] = {};
    if (rand_s(&random[0]) != 0 || rand_s(&random[1]) != 0) {
      return ERROR_INTERNAL_ERROR;
    }
    const wchar_t* base = baseOf(name_);
    if (std::swprintf(temporaryName_, kMaxName, L"%.*ls.%ls.%08x%08x",
                      static_cast<int>(base - name_), name_, base, random[0],
                      random[1]) < 0) {
      temporaryName_[0] = L'\0';
      return ERROR_FILENAME_EXCED_RANGE;
    }
    // Open to nobody else, for writing, renaming, deleting and setting its
    // owner and access list.
    temporary_ = CreateFileW(
        temporaryName_,
        GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER, 0,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (temporary_ == INVALID_HANDLE_VALUE) {
      temporaryName_[0] = L'\0';  // not ours: never to be removed
      const DWORD error = GetLastError();
      return error == ERROR_FILE_EXISTS ? kLookAgain : static_cast<int>(error);
    }
    return static_cast<int>(writeAll(temporary_, bytes, size));
  }

  // A volume that keeps no owners and access lists has none to give.
  int takeOver() {
    return static_cast<int>(keepsAcls_ ? takeOverSecurity(file_, temporary_)
                                       : 0);
  }

  // The new file loses "hidden" (unless the old one had it) and gains
  // "archive"; a replacing one reaches the disk first. Once moved, the save
  // has succeeded: not even the close can undo it, and its result is not
  // asked.
  int takeName(bool replace) {
    FILE_BASIC_INFO basic{};  // times of zero are left as they are
    basic.FileAttributes =
        (replace ? attributes_ & kKeptAttributes : 0) | FILE_ATTRIBUTE_ARCHIVE;
    DWORD error = SetFileInformationByHandle(temporary_, FileBasicInfo, &basic,
                                             sizeof basic) &&
                          (!replace || FlushFileBuffers(temporary_))
                      ? 0
                      : GetLastError();
    // The old file, which a rename over it must not find open.
    closeHandle(file_);
    if (error == 0) {
      error = retryWhileHeld(name_, /*renaming=*/true, deadline_, [&] {
        return renameByHandle(temporary_, name_, replace);
      });
    }
    if (error == 0) {
      temporaryName_[0] = L'\0';  // it is the name now
    }
    discardTemporary();
    return error == ERROR_ALREADY_EXISTS ? kLookAgain : static_cast<int>(error);
  }

  int writeInPlace(const std::uint8_t* bytes, std::size_t size) {
    DWORD error =
        SetEndOfFile(file_) ? writeAll(file_, bytes, size) : GetLastError();
    // A full disk may first show at close, so its result counts too.
    error = !CloseHandle(file_) && error == 0 ? GetLastError() : error;
    file_ = INVALID_HANDLE_VALUE;
    return static_cast<int>(error);
  }

  static bool notPermitted(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD ||
           error == ERROR_INVALID_OWNER;
  }

 private:
  // Closes the temporary, and removes it if it is still one.
  void discardTemporary() {
    if (temporary_ != INVALID_HANDLE_VALUE && temporaryName_[0] != L'\0') {
      FILE_DISPOSITION_INFO remove{};
      remove.DeleteFile = TRUE;
      if (SetFileInformationByHandle(temporary_, FileDispositionInfo, &remove,
                                     sizeof remove)) {
        temporaryName_[0] = L'\0';  // gone with the handle
      }
    }
    closeHandle(temporary_);
    if (temporaryName_[0] != L'\0') {
      (void)DeleteFileW(temporaryName_);
      temporaryName_[0] = L'\0';
    }
  }

  WideName name_{};
  BY_HANDLE_FILE_INFORMATION looked_{};
  DWORD attributes_ = 0;   // the opened file's
  bool keepsAcls_ = true;  // the opened file's volume
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE temporary_ = INVALID_HANDLE_VALUE;
  WideName temporaryName_{};
  ULONGLONG deadline_ = GetTickCount64() + kWaitForOthersMs;
};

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
  WindowsSave system;
  if (const int error = system.setName(name); error != 0) {
    return SaveResult{error};
  }
  return carryOutSave(system, bytes, size);
}

const char* saveErrorText(SaveResult result) {
  if (result.reason != nullptr) {
    return result.reason;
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
  if (bytes > 0) {
    text[bytes] = '\0';
    return text;
  }
  (void)std::snprintf(text, sizeof text, "system error %lu", code);
  return text;
}

}  // namespace pal256
