// End-to-end: runs the built pal256 in a fresh directory and checks what it
// leaves there against the library, for the second the run must have seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "formats/act_file.h"
#include "formats/pcx_swatch.h"
#include "palette/generator.h"
#include "save/save_plan.h"
#include "test_support/platform.h"
#include "test_support/temp_dir.h"

namespace pal256 {
namespace {

namespace fs = std::filesystem;
using testing::Launch;
using testing::readFile;
using testing::TempDir;

struct Outcome : testing::ProgramOutcome {
  std::time_t before = 0;  // the clock around the run
  std::time_t after = 0;
};

Outcome runPal256(const fs::path& workDir, const Launch& launch = {}) {
  Outcome outcome;
  outcome.before = std::time(nullptr);
  static_cast<testing::ProgramOutcome&>(outcome) =
      testing::runProgram(PAL256_EXECUTABLE, workDir, launch);
  outcome.after = std::time(nullptr);
  return outcome;
}

struct Expected {
  std::string pcxName;
  std::string actName;
  // cppcheck-suppress unusedStructMember ; read through std::optional
  std::vector<std::uint8_t> pcx;
  // cppcheck-suppress unusedStructMember ; read through std::optional
  std::vector<std::uint8_t> act;
};

Expected expectedFor(std::time_t second) {
  const auto seed = static_cast<std::uint32_t>(second);
  Palette palette;
  generatePalette(palette, seed);
  const std::string number = std::to_string(runNumber(seed));
  const PcxSwatchBytes pcx = encodePcxSwatch(palette);
  const PaletteBytes act = encodeActFile(palette);
  return {"pal256_" + number + ".pcx",
          "act256_" + number + ".act",
          {pcx.begin(), pcx.end()},
          {act.begin(), act.end()}};
}

// The candidates for the second the run read: every one from just before
// to just after it.
std::vector<Expected> candidates(const Outcome& outcome) {
  std::vector<Expected> result;
  for (std::time_t t = outcome.before; t <= outcome.after; ++t) {
    result.push_back(expectedFor(t));
  }
  return result;
}

// The candidate whose files are in `dir` (by name), if any.
std::optional<Expected> matchByName(const TempDir& dir, const Outcome& outcome,
                                    bool byPcx) {
  const std::vector<Expected> all = candidates(outcome);
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const Expected& e) {
        return fs::exists(dir / (byPcx ? e.pcxName : e.actName));
      });
  if (found == all.end()) {
    return std::nullopt;
  }
  return *found;
}

void expectCleanRun(const TempDir& dir, const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  const std::set<std::string> names = dir.names();
  ASSERT_EQ(names.size(), 2u);
  const std::optional<Expected> match = matchByName(dir, outcome, true);
  ASSERT_TRUE(match) << "no file named for a second from " << outcome.before;
  EXPECT_EQ(names, (std::set<std::string>{match->pcxName, match->actName}));
  EXPECT_EQ(readFile(dir / match->pcxName), match->pcx);
  EXPECT_EQ(readFile(dir / match->actName), match->act);
}

// The run failed on the PCX alone, for `reason`, and saved the ACT whole.
// Returns the names and bytes it used, if it saved an ACT at all.
std::optional<Expected> expectOnlyThePcxLost(const TempDir& dir,
                                             const Outcome& outcome,
                                             const std::string& reason) {
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  std::optional<Expected> match = matchByName(dir, outcome, false);
  EXPECT_TRUE(match) << "no ACT file written";
  if (match) {
    EXPECT_EQ(outcome.err, "pal256: cannot write '" + match->pcxName +
                               "': " + reason + testing::kLineEnd);
    EXPECT_EQ(readFile(dir / match->actName), match->act);
  }
  return match;
}

TEST(Pal256Test, RunLeavesTheTwoFilesForItsSecond) {
  TempDir dir;
  expectCleanRun(dir, runPal256(dir.path()));
}

TEST(Pal256Test, ArgumentsAndEnvironmentChangeNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> env;  // inherited when empty
  };
  const Case cases[] = {
      {"arguments", {"--help", "-v", "x y", ""}, std::nullopt},
      {"empty environment", {}, std::vector<std::string>{}},
      {"far time zone and odd locale",
       {},
       std::vector<std::string>{"TZ=Pacific/Kiritimati", "LC_ALL=tr_TR.UTF-8"}},
      {"time zone west of UTC",
       {},
       std::vector<std::string>{"TZ=America/Los_Angeles"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Launch launch;
    launch.args = c.args;
    launch.env = c.env;
    expectCleanRun(dir, runPal256(dir.path(), launch));
  }
}

TEST(Pal256Test, OlderLongerFilesAreReplacedExactly) {
  TempDir dir;
  // Stand-ins under the names of the next few seconds.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t <= now + 5; ++t) {
    const Expected e = expectedFor(t);
    testing::writeFile(dir / e.pcxName, std::vector<std::uint8_t>(4000, 0xAB));
    testing::writeFile(dir / e.actName, std::vector<std::uint8_t>(4000, 0xCD));
  }
  const Outcome outcome = runPal256(dir.path());
  ASSERT_EQ(outcome.status, 0);
  ASSERT_LE(outcome.after, now + 5);

  // Every candidate second has stand-ins, so the one the run saw is the one
  // whose files now hold exactly its bytes; the others are left alone.
  int replaced = 0;
  for (const Expected& e : candidates(outcome)) {
    const std::vector<std::uint8_t> pcx = readFile(dir / e.pcxName);
    const std::vector<std::uint8_t> act = readFile(dir / e.actName);
    if (pcx == e.pcx && act == e.act) {
      ++replaced;
    } else {
      EXPECT_EQ(pcx, std::vector<std::uint8_t>(4000, 0xAB)) << e.pcxName;
      EXPECT_EQ(act, std::vector<std::uint8_t>(4000, 0xCD)) << e.actName;
    }
  }
  EXPECT_EQ(replaced, 1);
}

TEST(Pal256Test, RemovedWorkingDirectoryFailsBothSaves) {
  if (testing::kNoRemovedWorkingDirectory != nullptr) {
    GTEST_SKIP() << testing::kNoRemovedWorkingDirectory;
  }
  TempDir dir;
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  Launch launch;
  launch.removeWorkingDirectory = true;
  const Outcome outcome = runPal256(work, launch);

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  bool matched = false;
  for (const Expected& e : candidates(outcome)) {
    matched |= outcome.err == "pal256: cannot write '" + e.pcxName +
                                  "': No such file or directory\n"
                                  "pal256: cannot write '" +
                                  e.actName + "': No such file or directory\n";
  }
  EXPECT_TRUE(matched) << outcome.err;
}

// What a run will not write through, under the PCX name for each second the
// run may see: the run says what stands there, leaves it and whatever it
// points to as they were, still saves the ACT file and exits 1. A
// write-protected file (no write bits; on Windows the read-only attribute)
// is kept from root too.
TEST(Pal256Test, WhatIsNotWrittenUnderThePcxNameIsLeftAndTheActSaved) {
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    const char* what;
    // Puts it under `name`, beside `target`; false if it cannot be made.
    std::function<bool(const fs::path& name, const fs::path& target)> make;
    const char* reason;
    // Whether it and what it points to are as they were.
    std::function<bool(const fs::path& name, const fs::path& target)> left;
  };
#if defined(_WIN32)
  const char* const kLink = kIsNameSurrogate;
#else
  const char* const kLink = kIsSymbolicLink;
#endif
  const auto makeLink = [](const fs::path& name, const fs::path& target) {
    std::error_code error;
    fs::create_symlink(target, name, error);
    return !error && fs::is_symlink(name);
  };
  const Case cases[] = {
      {"a directory",
       [](const fs::path& name, const fs::path&) {
         return fs::create_directory(name);
       },
       kIsDirectory,
       [](const fs::path& name, const fs::path&) {
         return fs::is_directory(name) && fs::is_empty(name);
       }},
      {"a write-protected file",
       [&old](const fs::path& name, const fs::path&) {
         testing::writeFile(name.string(), old);
         fs::permissions(name, fs::perms::owner_read | fs::perms::group_read |
                                   fs::perms::others_read);
         return true;
       },
       kIsWriteProtected,
       [&old](const fs::path& name, const fs::path&) {
         return readFile(name.string()) == old;
       }},
      {"a symbolic link to a file",
       [&](const fs::path& name, const fs::path& target) {
         testing::writeFile(target.string(), old);
         return makeLink(name, target);
       },
       kLink,
       [&old](const fs::path& name, const fs::path& target) {
         return fs::is_symlink(name) && readFile(target.string()) == old;
       }},
      {"a symbolic link to nowhere", makeLink, kLink,
       [](const fs::path& name, const fs::path& target) {
         return fs::is_symlink(name) && !fs::exists(target);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path target = dir / "target";
    const std::time_t now = std::time(nullptr);
    bool made = true;
    for (std::time_t t = now; t <= now + 5; ++t) {
      made = c.make(dir / expectedFor(t).pcxName, target) && made;
    }
    if (!made) {
      // Wine's CreateSymbolicLinkW makes nothing.
      std::printf("not here: %s\n", c.what);
      continue;
    }
    const std::set<std::string> before = dir.names();
    const Outcome outcome = runPal256(dir.path());
    ASSERT_LE(outcome.after, now + 5);

    const std::optional<Expected> match =
        expectOnlyThePcxLost(dir, outcome, c.reason);
    ASSERT_TRUE(match);
    EXPECT_TRUE(c.left(dir / match->pcxName, target));
    std::set<std::string> after = dir.names();
    after.erase(match->actName);
    EXPECT_EQ(after, before);
    std::error_code ignored;
    for (std::time_t t = now; t <= now + 5; ++t) {  // let the folder go
      fs::permissions(dir / expectedFor(t).pcxName, fs::perms::owner_write,
                      fs::perm_options::add | fs::perm_options::nofollow,
                      ignored);
    }
  }
}

TEST(Pal256Test, FileSizeLimitLosesOnlyThePcxAndLeavesNoPartOfIt) {
  if (testing::kNoFileSizeLimit != nullptr) {
    GTEST_SKIP() << testing::kNoFileSizeLimit;
  }
  TempDir dir;
  Launch launch;
  launch.fileSizeLimit = 1024;  // the ACT fits, the PCX does not
  const Outcome outcome = runPal256(dir.path(), launch);

  const std::optional<Expected> match =
      expectOnlyThePcxLost(dir, outcome, "File too large");
  ASSERT_TRUE(match);
  EXPECT_EQ(dir.names(), std::set<std::string>{match->actName});
}

}  // namespace
}  // namespace pal256
