// saveFile cases that every platform shows; save_file_posix_test.cpp and
// save_file_windows_test.cpp hold each platform's own.
#include "save/save_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/platform.h"
#include "test_support/save_samples.h"
#include "test_support/temp_dir.h"

namespace pal256 {
namespace {

namespace fs = std::filesystem;
using testing::kOldBytes;
using testing::kSavedBytes;
using testing::kSaveErrors;
using testing::readFile;
using testing::save;
using testing::TempDir;
using testing::writeFile;

// Each case saves over a different starting state and checks both the content and the directory
// listing. The longer file would show a tail left behind by a save that did not cut the old
// content off.
TEST(SaveFileTest, SavesExactlyTheBytesAndLeavesNothingElse) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> before;  // empty: no file yet
  };
  const Case cases[] = {
      {"new file", {}},
      {"longer older file", std::vector<std::uint8_t>(5000, 0xEE)},
      {"shorter older file", kOldBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so that the listing below holds only what this case made.
    TempDir dir;
    if (!c.before.empty()) {
      writeFile(dir / "out.pcx", c.before);
    }
    const SaveResult result = save(dir / "out.pcx");
    // A failed assertion ends the whole test, so the cases after it do not run.
    ASSERT_TRUE(result.ok()) << saveErrorText(result);
    EXPECT_EQ(readFile(dir / "out.pcx"), kSavedBytes);
    // A leftover temporary, which on Windows is named ".out.pcx." and 16 hex digits, would show
    // here as a second name.
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  }
}

TEST(SaveFileTest, FailuresCarryTheSystemReasonAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    // Takes the directory as an argument because its path is known only once the loop has made it.
    std::function<std::string(const TempDir&)> prepare;  // returns the name
    int error;
  };
  const Case cases[] = {
      {"missing directory", [](const TempDir& d) { return d / "gone/out.act"; },
       kSaveErrors.missingDirectory},
      {"directory in the way",
       [](const TempDir& d) {
         fs::create_directory(d / "out.pcx");
         return d / "out.pcx";
       },
       kSaveErrors.directoryInTheWay},
      {"name too long",
       [](const TempDir& d) {
         return d / std::string(testing::kTooLongNameLength, 'n');
       },
       kSaveErrors.nameTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = c.prepare(dir);
    // Taken after prepare, so that the directory made by "directory in the way" counts as there
    // before the save.
    const std::set<std::string> before = dir.names();
    const SaveResult result = save(name);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.systemError, c.error) << saveErrorText(result);
    // The system's text, on one line.
    const std::string text = saveErrorText(result);
    EXPECT_FALSE(text.empty());
    // On Windows the system's message ends in a line end, which saveErrorText has to trim.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // cppcheck-suppress knownConditionTrueFalse ; names() reads the disk again
    EXPECT_EQ(dir.names(), before);
  }
}

// A device under the name is refused before anything opens it.
TEST(SaveFileTest, DeviceIsRefusedSayingSo) {
  // The text compared below is a fixed reason, which on Windows saveErrorText returns ahead of any
  // system message.
  const SaveResult result = save(testing::kDevice);
  EXPECT_FALSE(result.ok());
  EXPECT_STREQ(saveErrorText(result),
               "it is a device (pal256 writes regular files only)");
}

TEST(SaveFileTest, FailedWriteKeepsTheOldFileAndRemovesTheNewOne) {
  // Null means the limit can be set here; otherwise it is the text shown for the skip.
  if (testing::kNoFileSizeLimit != nullptr) {
    GTEST_SKIP() << testing::kNoFileSizeLimit;
  }
  // A child process limited to 1024-byte files tries to save 2000 bytes.
  TempDir dir;
  writeFile(dir / "out.pcx", kOldBytes);
  // The save's error code comes back from the child as the result, and the parent then inspects
  // the directory. Of the 2000 bytes at most 1024 fit, so the write must fail part-way.
  const int error = testing::runWithFileSizeLimit(1024, [&] {
    return save(dir / "out.pcx", std::vector<std::uint8_t>(2000, 0x42))
        .systemError;
  });
  EXPECT_NE(error, 0);
  // Without this check a child that never ran would pass, as -1 is also not 0.
  EXPECT_NE(error, -1) << "the child did not run";
  EXPECT_EQ(readFile(dir / "out.pcx"), kOldBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

}  // namespace
}  // namespace pal256
