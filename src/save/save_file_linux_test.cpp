// saveFile cases that only Linux shows here: access-control lists and
// extended attributes of a file that a save replaces or creates, and an
// append-only folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "save/save_file.h"
#include "test_support/child_process.h"
#include "test_support/file_status.h"
#include "test_support/save_samples.h"
#include "test_support/temp_dir.h"
#include "test_support/unprivileged.h"

namespace pal256 {
namespace {

using testing::kOldBytes;
using testing::kSavedBytes;
using testing::kUnprivilegedGid;
using testing::kUnprivilegedUid;
using testing::readFile;
using testing::save;
using testing::statOf;
using testing::TempDir;
using testing::writeFile;

using Attributes = std::map<std::string, std::string>;

// An access-control list as Linux stores it in "system.posix_acl_access" and
// "system.posix_acl_default": a version, then tag, permissions and id of
// each entry, little-endian, entries sorted by tag and id.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = 0xFFFFFFFF;  // none, for all but named users and groups
};
constexpr std::uint16_t kUserObj = 0x01, kNamedUser = 0x02, kGroupObj = 0x04,
                        kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNamedUserId = 1234;

std::string aclBytes(const std::vector<AclEntry>& entries) {
  std::string bytes;
  const auto append = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  };
  append(2, 4);
  for (const AclEntry& e : entries) {
    append(e.tag, 2);
    append(e.permissions, 2);
    append(e.id, 4);
  }
  return bytes;
}

// user::rw- user:1234:rw- group::r-- mask::rw- other::r--: a named user who
// may write, and a group narrower than the mask, as "ls -l" shows rw-rw-r--.
const std::string kNarrowGroupAcl = aclBytes({{kUserObj, 6},
                                              {kNamedUser, 6, kNamedUserId},
                                              {kGroupObj, 4},
                                              {kMask, 6},
                                              {kOther, 4}});
// A directory's default list: new files in it grant user 1234 everything.
const std::string kGenerousDefaultAcl = aclBytes({{kUserObj, 7},
                                                  {kNamedUser, 7, kNamedUserId},
                                                  {kGroupObj, 5},
                                                  {kMask, 7},
                                                  {kOther, 5}});

Attributes attributesOf(const std::string& path) {
  Attributes result;
  char names[4096];
  const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
  EXPECT_GE(size, 0) << path << ": " << std::strerror(errno);
  for (ssize_t at = 0; at < size;
       at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t length =
        ::getxattr(path.c_str(), names + at, value, sizeof value);
    EXPECT_GE(length, 0) << names + at;
    result[names + at] = std::string(
        value, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
  }
  return result;
}

int setAttribute(const std::string& path, const std::string& name,
                 const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(),
                    0) == 0
             ? 0
             : errno;
}

// Why the temporary directory cannot hold what these cases set up, or
// nothing where it can.
std::optional<std::string> missingSupport() {
  TempDir dir;
  const std::string probe = dir / "probe";
  writeFile(probe, kOldBytes);
  for (const auto& [name, value] : Attributes{
           {"user.probe", "1"}, {"system.posix_acl_access", kNarrowGroupAcl}}) {
    if (const int error = setAttribute(probe, name, value); error != 0) {
      return dir.path().string() + " takes no " + name + ": " +
             std::strerror(error);
    }
  }
  return std::nullopt;
}

// The cases that set access-control lists and user attributes: skipped
// where the temporary folder takes neither.
class SaveFileLinuxAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> reason = missingSupport()) {
      // CI sets this, so that the cases cannot be skipped there unseen.
      if (std::getenv("PAL256_TEST_REQUIRE_XATTRS") != nullptr) {
        FAIL() << *reason;
      }
      GTEST_SKIP() << *reason;
    }
  }
};

// A file of the user's own, replaced by a save as that user, keeps every
// access-control entry and attribute, and its mode; where the new file
// cannot be given them all, the file is written in place instead.
TEST_F(SaveFileLinuxAttributesTest, ReplacedFileKeepsItsAclAndAttributes) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to set up files of another user";
  }
  struct Case {
    const char* what;
    Attributes attributes;   // set on the old file, as root
    std::string defaultAcl;  // of the directory, if not empty
    bool replaced;           // by a new file, else written in place
  };
  const Case cases[] = {
      {"ACL with a named user and a group narrower than the mask",
       {{"system.posix_acl_access", kNarrowGroupAcl}},
       "",
       true},
      {"user attribute", {{"user.note", "keep"}}, "", true},
      {"ACL and user attributes",
       {{"system.posix_acl_access", kNarrowGroupAcl},
        {"user.note", "keep"},
        {"user.empty", ""}},
       "",
       true},
      {"attribute the user may not set",
       {{"security.pal256-test", "label"}, {"user.note", "keep"}},
       "",
       false},
      {"no ACL, in a directory whose default ACL grants more",
       {},
       kGenerousDefaultAcl,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
    for (const auto& [attribute, value] : c.attributes) {
      ASSERT_EQ(setAttribute(name, attribute, value), 0) << attribute;
    }
    ASSERT_EQ(::chown(name.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0);
    ASSERT_EQ(::chown(dir.path().c_str(), kUnprivilegedUid, kUnprivilegedGid),
              0);
    if (!c.defaultAcl.empty()) {
      ASSERT_EQ(setAttribute(dir.path().string(), "system.posix_acl_default",
                             c.defaultAcl),
                0);
    }
    const struct stat before = statOf(name);
    const Attributes attributesBefore = attributesOf(name);

    const int error =
        testing::runAsUnprivilegedUser([&] { return save(name).systemError; });

    ASSERT_EQ(error, 0) << std::strerror(error);
    const struct stat after = statOf(name);
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(attributesOf(name), attributesBefore);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  }
}

// Attribute values may be 64 KiB each; a save keeps them off the stack, so
// it runs in a thread with a small one (as under `ulimit -s 160`).
TEST_F(SaveFileLinuxAttributesTest,
       ReplacingAFileWithAttributesNeedsLittleStack) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  const std::string big(3000, 'v');
  ASSERT_EQ(setAttribute(name, "user.big", big), 0);
  struct Job {
    // cppcheck-suppress unusedStructMember ; read by the thread's body
    std::string name;
    int error = -1;
  } job{name};
  const int status = testing::shellStatusOfChild([&job] {
    pthread_attr_t attributes;
    // 128 KiB, or the least the system takes (64 KiB pages make that
    // 128 KiB on arm64): either is far below the 192 KiB that buffers on
    // the stack would need.
    const std::size_t stack = std::max<std::size_t>(
        std::size_t{128} * 1024, static_cast<std::size_t>(PTHREAD_STACK_MIN));
    if (::pthread_attr_init(&attributes) != 0 ||
        ::pthread_attr_setstacksize(&attributes, stack) != 0) {
      return 2;
    }
    pthread_t thread;
    const auto body = [](void* argument) -> void* {
      auto* const j = static_cast<Job*>(argument);
      j->error = save(j->name).systemError;
      return nullptr;
    };
    if (::pthread_create(&thread, &attributes, body, &job) != 0 ||
        ::pthread_join(thread, nullptr) != 0) {
      return 3;
    }
    return job.error == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "139: the stack overflowed";
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(attributesOf(name), (Attributes{{"user.big", big}}));
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// A new file gets exactly what a file the program created itself would: the
// mode 0666 less the umask, or, in a folder with a default access-control
// list, that list (which the umask does not narrow).
TEST_F(SaveFileLinuxAttributesTest, NewFileGetsWhatAnyNewFileGets) {
  const std::string kNoMaskDefaultAcl =
      aclBytes({{kUserObj, 7}, {kGroupObj, 5}, {kOther, 4}});
  for (const std::string& defaultAcl :
       {std::string(), kGenerousDefaultAcl, kNoMaskDefaultAcl}) {
    SCOPED_TRACE(defaultAcl.empty() ? "no default list" : "a default list");
    TempDir dir;
    if (!defaultAcl.empty()) {
      ASSERT_EQ(setAttribute(dir.path().string(), "system.posix_acl_default",
                             defaultAcl),
                0);
    }
    const mode_t previous = ::umask(077);
    const int fd =
        ::open((dir / "reference").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    const SaveResult result = save(dir / "out.pcx");
    ::umask(previous);
    ASSERT_GE(fd, 0);
    (void)::close(fd);
    ASSERT_TRUE(result.ok()) << saveErrorText(result);
    EXPECT_EQ(statOf(dir / "out.pcx").st_mode,
              statOf(dir / "reference").st_mode);
    EXPECT_EQ(attributesOf(dir / "out.pcx"), attributesOf(dir / "reference"));
  }
}

// An ioctl request in the type the C library's ioctl takes it: unsigned
// long in glibc, int in musl.
template <typename Request>
Request requestOf(int (* /*ioctl*/)(int, Request, ...), unsigned long value) {
  return static_cast<Request>(value);
}

// Sets or clears the append-only flag (chattr +a) of folder `path`.
// Returns whether it could.
bool setAppendOnly(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto get = requestOf(&::ioctl, FS_IOC_GETFLAGS);
  const auto set = requestOf(&::ioctl, FS_IOC_SETFLAGS);
  int flags = 0;
  const bool done = fd >= 0 && ::ioctl(fd, get, &flags) == 0 &&
                    (flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL,
                     ::ioctl(fd, set, &flags) == 0);
  (void)::close(fd);
  return done;
}

// In an append-only folder nothing may be renamed or removed: a new file
// and a replacing one cannot take the name, and their temporary stays; a
// file written in place (here one with a second name) is saved.
TEST(SaveFileLinuxAppendOnlyTest, OnlyAFileWrittenInPlaceIsSaved) {
  struct Case {
    const char* what;
    bool exists;
    bool linked;
    int error;
  };
  const Case cases[] = {
      {"a new name", false, false, EPERM},
      {"the user's own file", true, false, EPERM},
      {"a file with other names, written in place", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir / "out.pcx";
    if (c.exists) {
      writeFile(name, kOldBytes);
    }
    if (c.linked) {
      ASSERT_EQ(::link(name.c_str(), (dir / "other").c_str()), 0);
    }
    if (!setAppendOnly(dir.path(), true)) {
      GTEST_SKIP() << "cannot make a folder append-only here (needs root, "
                      "and ext4, XFS or Btrfs)";
    }
    const int error = save(name).systemError;
    const std::set<std::string> names = dir.names();
    ASSERT_TRUE(setAppendOnly(dir.path(), false));

    EXPECT_EQ(error, c.error) << std::strerror(error);
    if (c.exists) {
      EXPECT_EQ(readFile(name), c.error == 0 ? kSavedBytes : kOldBytes);
    }
    // The temporary stays where the save failed.
    const std::size_t expected =
        (c.exists ? 1U : 0U) + (c.linked ? 1U : 0U) + (c.error != 0 ? 1U : 0U);
    EXPECT_EQ(names.size(), expected);
  }
}

}  // namespace
}  // namespace pal256
