// saveFile cases of Windows' own: attributes, access lists, hard links, and
// files that other programs have open.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "palette_files/save_file.h"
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

// A failed query gives INVALID_FILE_ATTRIBUTES, which has every bit set, so a bit found set does
// not prove that the file exists; the tests compare its bytes as well.
DWORD attributesOf(const std::string& name) {
  return GetFileAttributesW(fs::path(name).wstring().c_str());
}

// The refusal comes from opening the file for writing. heldByOthers sees the read-only attribute
// and does not take the denial for another program's hold, so the save fails at once instead of
// retrying for a second.
TEST(SaveFileWindowsTest, ReadOnlyFileIsRefusedAndKept) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  ASSERT_TRUE(SetFileAttributesW(fs::path(name).wstring().c_str(),
                                 FILE_ATTRIBUTE_READONLY));

  const SaveResult result = save(name);

  EXPECT_EQ(result.systemError, ERROR_ACCESS_DENIED) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kOldBytes);
  EXPECT_NE(attributesOf(name) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  // Let the directory be removed.
  SetFileAttributesW(fs::path(name).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Moving a new file over "out.pcx" would leave "other" with the old bytes. saveFile hands the link
// count, here 2, to the plan, and new bytes under both names show that the shared file itself was
// written.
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

// Opens `name` as another program would, sharing it as `share` says.
HANDLE holdOpen(const std::string& name, DWORD share) {
  // A `share` of 0 makes every later open fail with a sharing violation until the handle is
  // closed, which is up to the caller.
  return CreateFileW(wide(name).c_str(), GENERIC_READ, share, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The temporary is created hidden, so the cases without that attribute also check that it is
// dropped. For a system file (0x4), commit asks for 0x4 and archive (0x20), 0x24 in all; masked
// with kKept that is 0x4 again.
TEST(SaveFileWindowsTest, ReplacedFileKeepsItsAttributes) {
  const DWORD cases[] = {
      FILE_ATTRIBUTE_HIDDEN,
      FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
  };
  // Mirrors kKeptAttributes in save_file_windows.cpp: an attribute added there needs a case and a
  // bit here. Archive is left out because a save sets it.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  for (const DWORD attributes : cases) {
    // A failure shows the case as a decimal number: 6 is hidden (2) with system (4).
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

    const SaveResult result = save(name);

    ASSERT_TRUE(result.ok()) << saveErrorText(result);
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(attributesOf(name) & kKept, attributes);
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
    SetFileAttributesW(wide(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// The file's own access list: one entry, no inheritance from the folder.
TEST(SaveFileWindowsTest, ReplacedFileKeepsItsOwnAccessList) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0,
                                       0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESSW entry{};
  // Grants what openExisting asks for first, writing with DELETE, without leaning on the folder's
  // rights; reading is for the test's own check.
  entry.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
  entry.grfAccessMode = SET_ACCESS;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  // With TRUSTEE_IS_SID this field holds the SID's address, not a string, hence the cast.
  entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL list = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &entry, nullptr, &list), ERROR_SUCCESS);
  std::wstring path = wide(name);
  // The protected flag keeps the folder's inheritable entries out. The list thus differs from what
  // a new file would be given there, and a save that lost it would show.
  ASSERT_EQ(SetNamedSecurityInfoW(
                path.data(), SE_FILE_OBJECT,
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                nullptr, nullptr, list, nullptr),
            ERROR_SUCCESS);
  // The entry's SID was copied into the list and the list into the file's descriptor, so both can
  // go now, each by its own function.
  LocalFree(list);
  FreeSid(everyone);
  const auto accessList = [&path] {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    std::vector<std::uint8_t> bytes;
    // `dacl` points into `descriptor`, so its bytes, header and entries alike, are copied out
    // before that is freed.
    if (dacl != nullptr) {
      const auto* first = reinterpret_cast<const std::uint8_t*>(dacl);
      bytes.assign(first, first + dacl->AclSize);
    }
    LocalFree(descriptor);
    return bytes;
  };
  // Read back from the file rather than taken from `list`, so that both sides of the comparison
  // come from the same query.
  const std::vector<std::uint8_t> before = accessList();

  const SaveResult result = save(name);

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(accessList(), before);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// Another program (or another pal256 run) with the file open, sharing it:
// the save waits until it lets go.
TEST(SaveFileWindowsTest, FileOpenElsewhereIsReplacedOnceLetGo) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  const HANDLE holder =
      holdOpen(name, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // 200 ms is well within the 1000 ms that a save waits. Where the POSIX rename works, the save
  // need not wait at all; elsewhere the rename is refused and tried again every 10 ms until this
  // thread closes the handle.
  std::thread letGo([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CloseHandle(holder);
  });

  const SaveResult result = save(name);
  // Joined before any assertion can return: destroying a thread that is still joinable ends the
  // program.
  letGo.join();

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// A file kept locked past the wait: the save gives up with the system's
// reason instead of hanging, and the file stays whole.
TEST(SaveFileWindowsTest, FileLockedElsewhereFailsAndStaysWhole) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  // Sharing nothing makes openExisting itself fail, so the save runs out its wait before a
  // temporary is made or the file is touched.
  const HANDLE holder = holdOpen(name, 0);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  const auto start = std::chrono::steady_clock::now();
  const SaveResult result = save(name);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Closed before the checks, as readFile could not open the file either.
  CloseHandle(holder);

  EXPECT_EQ(result.systemError, ERROR_SHARING_VIOLATION)
      << saveErrorText(result);
  // Ten times the wait of about one second, to leave room for a slow machine.
  EXPECT_LT(waited, std::chrono::seconds(10)) << "the save must not hang";
  EXPECT_EQ(readFile(name), kOldBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

TEST(SaveFileWindowsTest, ReasonIsTheSystemsTextOnOneLine) {
  // Copied into a string because saveErrorText returns a static buffer that its next call
  // overwrites.
  const std::string text = saveErrorText(SaveResult{ERROR_ACCESS_DENIED});
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  // "system error 5" is the fallback for a code without a usable system text; finding it would
  // mean that the lookup or the conversion failed.
  EXPECT_EQ(text.find("system error"), std::string::npos) << text;
}

}  // namespace
}  // namespace pal256
