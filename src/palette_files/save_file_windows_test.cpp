// saveFile cases of Windows' own: the read-only attribute and hard links.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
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

TEST(SaveFileWindowsTest, ReasonIsTheSystemsTextOnOneLine) {
  const std::string text = saveErrorText(SaveResult{ERROR_ACCESS_DENIED});
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("system error"), std::string::npos) << text;
}

}  // namespace
}  // namespace pal256
