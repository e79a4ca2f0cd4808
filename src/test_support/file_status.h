// What a POSIX test asks of a file's status, in one place.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace pal256::testing {

/// The status of `path` itself (a link is not followed); a failure to read
/// it fails the test.
inline struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

}  // namespace pal256::testing
