// saveFile on Windows at a chosen moment: the test build wraps the import
// slot of WriteFile (the linker's --wrap=__imp_WriteFile), through which
// the save writes its temporary, so that a case can act then.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "save/save_file.h"
#include "test_support/save_samples.h"
#include "test_support/temp_dir.h"

namespace {
// What the test build's WriteFile does first: nothing, or what a case sets.
std::function<void()> writeHook;  // NOLINT: the wrapper's only state

BOOL WINAPI hookedWriteFile(HANDLE file, LPCVOID bytes, DWORD size,
                            LPDWORD written, LPOVERLAPPED overlapped);
}  // namespace

// NOLINTBEGIN: the linker's names
extern "C" {
extern decltype(&WriteFile) __real___imp_WriteFile;
decltype(&WriteFile) __wrap___imp_WriteFile = hookedWriteFile;
}
// NOLINTEND

namespace {
BOOL WINAPI hookedWriteFile(HANDLE file, LPCVOID bytes, DWORD size,
                            LPDWORD written, LPOVERLAPPED overlapped) {
  if (writeHook) {
    writeHook();
  }
  return __real___imp_WriteFile(file, bytes, size, written, overlapped);
}
}  // namespace

namespace pal256 {
namespace {

namespace fs = std::filesystem;
using testing::kOldBytes;
using testing::kSavedBytes;
using testing::readFile;
using testing::save;
using testing::TempDir;
using testing::writeFile;

// A name that something takes between the save's look (nothing there) and
// the moment the new file would take it is looked at again, never replaced
// blindly: a second name of another file of the user's is written in
// place, so that both names hold the new bytes; a plain file is replaced.
TEST(SaveFileWindowsMomentTest, NameTakenBeforeACreateIsLookedAtAgain) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "a second name of another file" : "a plain file");
    TempDir dir;
    const std::string name = dir / "out.pcx";
    const std::string other = dir / "other";
    writeFile(other, kOldBytes);
    bool taken = false;
    writeHook = [&] {
      if (taken) {
        return;
      }
      taken = true;
      if (linked) {
        EXPECT_TRUE(CreateHardLinkW(fs::path(name).wstring().c_str(),
                                    fs::path(other).wstring().c_str(),
                                    nullptr));
      } else {
        writeFile(name, kOldBytes);
      }
    };
    const SaveResult result = save(name);
    writeHook = nullptr;

    ASSERT_TRUE(taken);
    EXPECT_TRUE(result.ok()) << saveErrorText(result);
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(readFile(other), linked ? kSavedBytes : kOldBytes);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"other", "out.pcx"}));
  }
}

}  // namespace
}  // namespace pal256
