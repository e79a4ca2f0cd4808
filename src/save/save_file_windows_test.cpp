// saveFile cases of Windows' own: attributes, access lists, hard links, and
// files that other programs have open.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "save/save_file.h"
#include "test_support/save_samples.h"
#include "test_support/temp_dir.h"

namespace pal256 {
namespace {

namespace fs = std::filesystem;
using testing::kOldBytes;
using testing::kSavedBytes;
using testing::readFile;
using testing::save;
using testing::TempDir;
using testing::writeFile;

DWORD attributesOf(const std::string& name) {
  return GetFileAttributesW(fs::path(name).wstring().c_str());
}

TEST(SaveFileWindowsTest, ReadOnlyFileIsRefusedAndKept) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  ASSERT_TRUE(SetFileAttributesW(fs::path(name).wstring().c_str(),
                                 FILE_ATTRIBUTE_READONLY));

  const SaveResult result = save(name);

  EXPECT_EQ(result.systemError, ERROR_ACCESS_DENIED) << saveErrorText(result);
  EXPECT_STREQ(saveErrorText(result), "it is write-protected");
  EXPECT_EQ(readFile(name), kOldBytes);
  EXPECT_NE(attributesOf(name) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  // Let the directory be removed.
  SetFileAttributesW(fs::path(name).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SaveFileWindowsTest, HardLinkedFileIsWrittenUnderEveryName) {
  TempDir dir;
  writeFile(dir / "out.pcx", kOldBytes);
  fs::create_hard_link(dir / "out.pcx", dir / "other");
  ASSERT_TRUE(save(dir / "out.pcx").ok());
  EXPECT_EQ(readFile(dir / "out.pcx"), kSavedBytes);
  EXPECT_EQ(readFile(dir / "other"), kSavedBytes);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"other", "out.pcx"}));
}

std::wstring wide(const std::string& name) { return fs::path(name).wstring(); }

// The file's identity on its volume: a replaced file gets a new one.
ULONGLONG fileIndex(const std::string& name) {
  const HANDLE file =
      CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(file, &info)) << name;
  CloseHandle(file);
  return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32U) |
         info.nFileIndexLow;
}

// The file's owner, as the text of its SID ("" if it cannot be read).
std::string ownerOf(const std::string& name) {
  std::wstring path = wide(name);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::string text;
  LPSTR sid = nullptr;
  if (GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
      ConvertSidToStringSidA(owner, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  LocalFree(descriptor);
  return text;
}

// Opens `name` as another program would, sharing it as `share` says.
HANDLE holdOpen(const std::string& name, DWORD share) {
  return CreateFileW(wide(name).c_str(), GENERIC_READ, share, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(SaveFileWindowsTest, ReplacedFileKeepsItsAttributes) {
  const DWORD cases[] = {
      FILE_ATTRIBUTE_HIDDEN,
      FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
  };
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  int checked = 0;
  for (const DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    ASSERT_TRUE(SetFileAttributesW(wide(name).c_str(), attributes));
    if ((attributesOf(name) & attributes) != attributes) {
      // Wine keeps only some attributes; a file system may too.
      SetFileAttributesW(wide(name).c_str(), FILE_ATTRIBUTE_NORMAL);
      continue;
    }
    ++checked;
    const ULONGLONG indexBefore = fileIndex(name);
    const std::string ownerBefore = ownerOf(name);

    const SaveResult result = save(name);

    ASSERT_TRUE(result.ok()) << saveErrorText(result);
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(attributesOf(name) & kKept, attributes);
    EXPECT_NE(fileIndex(name), indexBefore) << "written in place";
    EXPECT_EQ(ownerOf(name), ownerBefore);
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
    SetFileAttributesW(wide(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (checked == 0) {
    GTEST_SKIP() << "this file system keeps none of the attributes";
  }
}

// Gives the file `name` an access list of its own, protected from what its
// folder passes on: one entry, which grants everyone `permissions`.
void giveOnlyEveryone(const std::string& name, DWORD permissions,
                      DWORD inheritance = NO_INHERITANCE) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0,
                                       0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = permissions;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = inheritance;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL list = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &entry, nullptr, &list), ERROR_SUCCESS);
  std::wstring path = wide(name);
  ASSERT_EQ(SetNamedSecurityInfoW(
                path.data(), SE_FILE_OBJECT,
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                nullptr, nullptr, list, nullptr),
            ERROR_SUCCESS);
  LocalFree(list);
  FreeSid(everyone);
}

// The bytes of the file's access list, empty if it has none.
std::vector<std::uint8_t> accessListOf(const std::string& name) {
  std::wstring path = wide(name);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_EQ(GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  std::vector<std::uint8_t> bytes;
  if (dacl != nullptr) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(dacl);
    bytes.assign(first, first + dacl->AclSize);
  }
  LocalFree(descriptor);
  return bytes;
}

// Whether the file's access list has an entry it inherited.
bool hasInheritedEntry(const std::string& name) {
  std::vector<std::uint8_t> bytes = accessListOf(name);
  auto* const list = reinterpret_cast<ACL*>(bytes.data());
  bool inherited = false;
  for (WORD i = 0; !bytes.empty() && i < list->AceCount; ++i) {
    void* entry = nullptr;
    inherited =
        inherited ||
        (GetAce(list, i, &entry) != FALSE &&
         (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) != 0);
  }
  return inherited;
}

// The file's own access list: one entry, no inheritance from the folder.
TEST(SaveFileWindowsTest, ReplacedFileKeepsItsOwnAccessList) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  // The two generic sets share their standard rights, by Windows' design.
  // NOLINTBEGIN(misc-redundant-expression)
  ASSERT_NO_FATAL_FAILURE(
      giveOnlyEveryone(name, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE));
  // NOLINTEND(misc-redundant-expression)
  const std::vector<std::uint8_t> before = accessListOf(name);
  const ULONGLONG indexBefore = fileIndex(name);
  const std::string ownerBefore = ownerOf(name);

  const SaveResult result = save(name);

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(accessListOf(name), before);
  EXPECT_NE(fileIndex(name), indexBefore) << "written in place";
  EXPECT_FALSE(ownerBefore.empty());
  EXPECT_EQ(ownerOf(name), ownerBefore);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// A file whose access list is all inherited from the folder it was made in,
// moved into a folder that passes on another list: a new file would get
// this folder's, which may grant more, so the file is written in place and
// keeps its list exactly.
TEST(SaveFileWindowsTest, FileMovedInKeepsTheListItInherited) {
  TempDir dir;
  const std::string made = dir / "made";
  const std::string moved = dir / "moved";
  ASSERT_TRUE(fs::create_directory(made));
  ASSERT_TRUE(fs::create_directory(moved));
  // Files made in `made` inherit one entry: everyone may do anything.
  ASSERT_NO_FATAL_FAILURE(
      giveOnlyEveryone(made, FILE_ALL_ACCESS, OBJECT_INHERIT_ACE));
  writeFile(made + "/out.pcx", kOldBytes);
  if (!hasInheritedEntry(made + "/out.pcx")) {
    GTEST_SKIP() << "new files inherit no access list here (Wine)";
  }
  const std::string name = moved + "/out.pcx";
  ASSERT_TRUE(
      MoveFileExW(wide(made + "/out.pcx").c_str(), wide(name).c_str(), 0));
  const std::vector<std::uint8_t> before = accessListOf(name);
  const ULONGLONG indexBefore = fileIndex(name);

  const SaveResult result = save(name);

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(fileIndex(name), indexBefore) << "the file was replaced";
  EXPECT_EQ(accessListOf(name), before);
}

// Another program with the old file open, sharing it for reading and
// writing but not for deleting, holds up the replace: the save waits until
// it lets go, and no temporary meanwhile shows in the folder (one that
// exists is hidden).
TEST(SaveFileWindowsTest, FileOpenElsewhereIsReplacedOnceLetGo) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  const HANDLE holder = holdOpen(name, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  constexpr auto kHeld = std::chrono::milliseconds(300);
  std::atomic<bool> done{false};
  std::set<std::string> notHidden;  // names other than the file's
  std::thread letGo([&] {
    const auto until = std::chrono::steady_clock::now() + kHeld;
    while (std::chrono::steady_clock::now() < until) {
      for (const std::string& each : dir.names()) {
        const DWORD attributes = attributesOf(dir / each);
        if (each != "out.pcx" && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
          notHidden.insert(each);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CloseHandle(holder);
    done = true;
  });

  const SaveResult result = save(name);
  const bool saveOutlastedTheHolder = done;
  letGo.join();

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_TRUE(saveOutlastedTheHolder);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  EXPECT_TRUE(notHidden.empty()) << *notHidden.begin();
}

// Gives `path` (a file or folder) to LocalSystem, S-1-5-18. Returns whether
// it now belongs to it: not where the system refuses (Wine).
bool giveToSystem(const std::string& path) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0,
                                0, 0, 0, &system)) {
    return false;
  }
  std::wstring name = wide(path);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const bool given =
      SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION, system, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS &&
      GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
      EqualSid(owner, system) != FALSE;
  LocalFree(descriptor);
  FreeSid(system);
  return given;
}

// A file owned by someone else than whom this program's new files belong
// to is written in place: a replacement would take it from its owner.
TEST(SaveFileWindowsTest, FileOfAnotherOwnerIsWrittenInPlace) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  if (!giveToSystem(name)) {
    GTEST_SKIP() << "cannot give the file another owner here";
  }
  const ULONGLONG before = fileIndex(name);

  const SaveResult result = save(name);

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(fileIndex(name), before) << "the file was replaced";
  EXPECT_EQ(ownerOf(name), "S-1-5-18");
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// In a folder of another user's, who may have linked any file of the
// user's there, a file with other names is not written through: the user's
// own is replaced, and its other name keeps the old bytes.
TEST(SaveFileWindowsTest, HardLinkInAnotherUsersFolderIsNotWrittenThrough) {
  TempDir dir;
  const std::string folder = dir / "theirs";
  const std::string name = folder + "/out.pcx";
  ASSERT_TRUE(fs::create_directory(folder));
  writeFile(dir / "notes", kOldBytes);
  fs::create_hard_link(dir / "notes", name);
  if (!giveToSystem(folder)) {
    GTEST_SKIP() << "cannot give the folder another owner here";
  }

  const SaveResult result = save(name);

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(readFile(dir / "notes"), kOldBytes) << "written through the link";
}

// An access list that refuses the user writing is no program holding the
// file: the save fails at once instead of waiting for it to let go.
TEST(SaveFileWindowsTest, AccessListThatRefusesFailsAtOnce) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  ASSERT_NO_FATAL_FAILURE(
      giveOnlyEveryone(name, FILE_GENERIC_READ | WRITE_DAC));
  const std::wstring path = wide(name);
  const HANDLE probe =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "the access list is not enforced here (Wine)";
  }

  const auto start = std::chrono::steady_clock::now();
  const SaveResult result = save(name);
  const auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(result.systemError, ERROR_ACCESS_DENIED) << saveErrorText(result);
  EXPECT_LT(waited, std::chrono::milliseconds(500)) << "the save waited";
  EXPECT_EQ(readFile(name), kOldBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// A file kept locked past the wait: the save gives up with the system's
// reason instead of hanging, and the file stays whole.
TEST(SaveFileWindowsTest, FileLockedElsewhereFailsAndStaysWhole) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  const HANDLE holder = holdOpen(name, 0);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  const auto start = std::chrono::steady_clock::now();
  const SaveResult result = save(name);
  const auto waited = std::chrono::steady_clock::now() - start;
  CloseHandle(holder);

  EXPECT_EQ(result.systemError, ERROR_SHARING_VIOLATION)
      << saveErrorText(result);
  EXPECT_LT(waited, std::chrono::seconds(10)) << "the save must not hang";
  EXPECT_EQ(readFile(name), kOldBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// The user's own file, as the system gives any new file: replaced by a new
// file (its identity changes) that keeps the owner, and nothing is left.
TEST(SaveFileWindowsTest, OwnFileIsReplacedByANewFileWithItsOwner) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  const ULONGLONG indexBefore = fileIndex(name);
  const std::string ownerBefore = ownerOf(name);
  ASSERT_FALSE(ownerBefore.empty());

  const SaveResult result = save(name);

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_NE(fileIndex(name), indexBefore) << "written in place";
  EXPECT_EQ(ownerOf(name), ownerBefore);
  EXPECT_EQ(attributesOf(name) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// A device and a named pipe are refused, and nothing reaches them: the
// pipe's reader gets no byte.
TEST(SaveFileWindowsTest, DeviceAndPipeAreRefused) {
  const SaveResult toNul = save("NUL");
  EXPECT_STREQ(saveErrorText(toNul),
               "it is a device (pal256 writes regular files only)");

  const std::string pipeName =
      R"(\\.\pipe\pal256-test-)" + std::to_string(GetCurrentProcessId());
  const HANDLE pipe =
      CreateNamedPipeW(wide(pipeName).c_str(), PIPE_ACCESS_INBOUND,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096,
                       4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> received;
  std::thread reader([&] {
    // A client that came and went before this call leaves what it wrote to
    // read all the same (ERROR_NO_DATA).
    const BOOL connected = ConnectNamedPipe(pipe, nullptr);
    if (connected == FALSE && GetLastError() != ERROR_PIPE_CONNECTED &&
        GetLastError() != ERROR_NO_DATA) {
      return;
    }
    std::uint8_t buffer[64];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      received.insert(received.end(), buffer, buffer + got);
    }
  });
  const SaveResult toPipe = save(pipeName);
  // Unblock the reader, should the save have left it waiting: connect and
  // leave at once.
  CloseHandle(CreateFileW(wide(pipeName).c_str(), GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr));
  reader.join();
  CloseHandle(pipe);
  EXPECT_STREQ(saveErrorText(toPipe),
               "it is a device (pal256 writes regular files only)");
  EXPECT_TRUE(received.empty());
}

// A file the user may write but not delete (an access list that grants
// writing without DELETE, in a folder that grants no FILE_DELETE_CHILD)
// cannot be replaced, and is no other program's doing: it is written in
// place at once, without the wait.
TEST(SaveFileWindowsTest, FileThatMayNotBeDeletedIsWrittenInPlaceAtOnce) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  // NOLINTBEGIN(misc-redundant-expression)
  ASSERT_NO_FATAL_FAILURE(giveOnlyEveryone(
      name, FILE_GENERIC_READ | FILE_GENERIC_WRITE | WRITE_DAC));
  // NOLINTEND(misc-redundant-expression)
  const HANDLE probe =
      CreateFileW(wide(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "the access list does not refuse DELETE here (Wine "
                    "enforces no access lists; as an administrator, the "
                    "folder grants FILE_DELETE_CHILD)";
  }
  const ULONGLONG indexBefore = fileIndex(name);

  const auto start = std::chrono::steady_clock::now();
  const SaveResult result = save(name);
  const auto waited = std::chrono::steady_clock::now() - start;

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_LT(waited, std::chrono::milliseconds(500)) << "the save waited";
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(fileIndex(name), indexBefore) << "the file was replaced";
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  giveOnlyEveryone(name, FILE_ALL_ACCESS);  // let the folder be removed
}

TEST(SaveFileWindowsTest, ReasonIsTheSystemsTextOnOneLine) {
  const std::string text = saveErrorText(SaveResult{ERROR_ACCESS_DENIED});
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("system error"), std::string::npos) << text;
}

}  // namespace
}  // namespace pal256
