/*
 * Saves to a real file system and then reads the disk back, each case in a temporary directory of
 * its own. All but the symbolic link test also compare the directory's names, so a leftover
 * temporary file fails them just as wrong bytes do. Failures are provoked by names that cannot be
 * written, by a device that is full, and by a file size limit in a child process.
 */
#include "palette_files/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/file_size_limit.h"
#include "test_support/temp_dir.h"

namespace pal256 {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::vector<std::uint8_t> kBytes = {0x0A, 0x05, 0x01, 0x08,
                                          0x00, 0xFF, 0x7F};

SaveResult save(const std::string& name,
                const std::vector<std::uint8_t>& bytes = kBytes) {
  return saveFile(name.c_str(), bytes.data(), bytes.size());
}

TEST(SaveFileTest, NewFileHoldsTheBytesWithUsualPermissions) {
  TempDir dir;
  // The mask belongs to the whole process, so it is put back right after the save, before an
  // assertion can leave the test.
  const mode_t previous = ::umask(027);
  const SaveResult result = save(dir / "out.act");
  ::umask(previous);

  ASSERT_TRUE(result.ok()) << std::strerror(result.systemError);
  EXPECT_EQ(readFile(dir / "out.act"), kBytes);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "out.act").c_str(), &info), 0);
  // A file created with mode 0666 under mask 027 ends as 0666 & ~027 = 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.act"});
}

TEST(SaveFileTest, ReplacesALongerFileWithExactlyTheNewBytes) {
  TempDir dir;
  // If the old file were only overwritten from its start, 4993 of its 5000 bytes would remain
  // behind the 7 new ones.
  writeFile(dir / "out.pcx", std::vector<std::uint8_t>(5000, 0xEE));
  ASSERT_TRUE(save(dir / "out.pcx").ok());
  EXPECT_EQ(readFile(dir / "out.pcx"), kBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

TEST(SaveFileTest, WritesThroughASymbolicLink) {
  TempDir dir;
  writeFile(dir / "target", {1, 2, 3});
  fs::create_symlink(dir / "target", dir / "link");
  ASSERT_TRUE(save(dir / "link").ok());
  // Renaming a new file over the link would leave a plain file here and the old bytes in the
  // target.
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(readFile(dir / "target"), kBytes);
}

TEST(SaveFileTest, FailuresCarryTheSystemReasonAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<std::string(const TempDir&)> prepare;  // returns the name
    int error;
  };
  const Case cases[] = {
      {"missing directory", [](const TempDir& d) { return d / "gone/out.act"; },
       ENOENT},
      {"directory in the way",
       [](const TempDir& d) {
         fs::create_directory(d / "out.pcx");
         return d / "out.pcx";
       },
       EISDIR},
      {"name too long",
       [](const TempDir& d) { return d / std::string(PATH_MAX - 8, 'n'); },
       ENAMETOOLONG},
      {"device that refuses bytes",
       [](const TempDir&) { return std::string("/dev/full"); }, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = c.prepare(dir);
    // Taken after `prepare`, so that a directory the case itself made is not counted as a
    // leftover.
    const std::set<std::string> before = dir.names();
    const SaveResult result = save(name);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.systemError, c.error) << std::strerror(result.systemError);
    // cppcheck-suppress knownConditionTrueFalse ; names() reads the disk again
    EXPECT_EQ(dir.names(), before);
  }
}

TEST(SaveFileTest, FailedWriteKeepsTheOldFileAndRemovesTheNewOne) {
  // A child process limited to 1024-byte files tries to save 2000 bytes.
  TempDir dir;
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  writeFile(dir / "out.pcx", old);

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The child leaves through _exit, which runs no destructors or exit handlers, so its copies of
  // `dir` and of the test framework's state do not act on what the parent still uses.
  if (child == 0) {
    testing::limitFileSizeInChild(1024);
    const std::vector<std::uint8_t> big(2000, 0x42);
    ::_exit(save(dir / "out.pcx", big).systemError);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Passing the size limit raises SIGXFSZ, which by default kills the process; a normal exit shows
  // that the save got an error code instead.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(readFile(dir / "out.pcx"), old);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

}  // namespace
}  // namespace pal256
