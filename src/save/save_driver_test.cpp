// The save's driver over a system whose answers each case scripts: which
// calls it makes, in what order, and what it reports, for every way a plan
// can go. No file is touched; the platforms' own tests show the calls.
#include "save/save_driver.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

namespace pal256 {
namespace {

// Each case runs carryOutSave on a FakeSystem filled with scripted answers, then compares the log
// of calls, the error and the reason with what the case expects. The calls take their answers from
// the front of separate queues, so a case that makes the driver look again scripts one answer per
// pass. The error codes used here differ from each other, from 0 and from kLookAgain (-1), so the
// reported number shows which path the driver took.
constexpr int kIoError = 5;
constexpr int kNotPermittedError = 1;

// The plan is handed over even when the error is not 0; the driver has to check the error before
// it acts on the plan.
struct Answer {
  int error = 0;
  SavePlan plan{};
};

// Answers from the case's queues (once one runs dry: 0, and a look's last
// plan again), and a log of the calls made.
struct FakeSystem {
  // The driver returns these two itself, as System::kRefused and System::kNameTaken, together with
  // a reason; no scripted answer uses them.
  static constexpr int kRefused = 13;
  static constexpr int kNameTaken = 17;

  // cppcheck-suppress noExplicitConstructor ; cases are written as lists
  FakeSystem(std::deque<Answer> looksGiven, std::deque<Answer> opensGiven = {},
             std::deque<int> temporariesGiven = {},
             std::deque<int> takeOversGiven = {},
             std::deque<int> namesGiven = {}, std::deque<int> reopensGiven = {})
      : looks(std::move(looksGiven)),
        opens(std::move(opensGiven)),
        temporaries(std::move(temporariesGiven)),
        takeOvers(std::move(takeOversGiven)),
        names(std::move(namesGiven)),
        reopens(std::move(reopensGiven)) {}

  // The queues stand in the order of the constructor's parameters, which the cases fill by
  // position, with {} for a queue left empty.
  std::deque<Answer> looks;
  std::deque<Answer> opens;
  std::deque<int> temporaries;
  std::deque<int> takeOvers;
  std::deque<int> names;
  std::deque<int> reopens;
  // Every call adds its word and a space, so each expected string ends in a space too.
  std::string calls;

  // Takes the front answer off, so a script of one kLookAgain fails the first pass and lets the
  // second succeed.
  static int next(std::deque<int>& answers) {
    if (answers.empty()) {
      return 0;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int look(SavePlan& plan) {
    calls += "look ";
    // Keeping the last look lets one scripted look serve every pass, as in the case where the name
    // is taken four times.
    if (!looks.empty()) {
      lastLook = looks.front();
      looks.pop_front();
    }
    plan = lastLook.plan;
    return lastLook.error;
  }
  // Unscripted, the opened file is what the look found.
  int open(bool forWriting, SavePlan& plan) {
    calls += forWriting ? "open-w " : "open ";
    // The plan is left untouched here, so the driver goes on with the one the look gave it.
    if (opens.empty()) {
      return 0;
    }
    const Answer answer = opens.front();
    opens.pop_front();
    // Replaces the look's plan, which is how a case turns a replace into a refusal or a write in
    // place after the open.
    plan = answer.plan;
    return answer.error;
  }
  int openForWriting() {
    calls += "reopen-w ";
    return next(reopens);
  }
  int writeTemporary(const std::uint8_t* /*bytes*/, std::size_t /*size*/,
                     bool replacing) {
    calls += replacing ? "private-temporary " : "temporary ";
    return next(temporaries);
  }
  int takeOver() {
    calls += "take-over ";
    return next(takeOvers);
  }
  int takeName(bool replace) {
    calls += replace ? "rename " : "rename-if-free ";
    return next(names);
  }
  int writeInPlace(const std::uint8_t* /*bytes*/, std::size_t /*size*/) {
    calls += "in-place ";
    return 0;
  }
  // Static because the driver calls it through the type, as System::notPermitted.
  static bool notPermitted(int error) { return error == kNotPermittedError; }

  Answer lastLook{};
};

constexpr SavePlan kCreate{SaveAction::kCreate};
constexpr SavePlan kReplace{SaveAction::kReplace, SaveAction::kWriteInPlace};
// The second value is the fallback when replacing is not permitted; the reason is reported only if
// that fallback is to refuse.
constexpr SavePlan kReplaceOrRefuse{SaveAction::kReplace, SaveAction::kRefuse,
                                    kIsLinkedInSharedFolder};
constexpr SavePlan kInPlace{SaveAction::kWriteInPlace};
constexpr SavePlan kFifo{SaveAction::kRefuse, SaveAction::kRefuse, kIsFifo};

TEST(SaveDriverTest, CarriesOutEachPlanAndLooksAgainWhenTheNameChanged) {
  struct Case {
    const char* what;
    FakeSystem system;
    const char* calls;
    int error;
    const char* reason;
  };
  // In the second case, the first look plans a create and takeName answers kLookAgain; the second
  // look and the open plan a replace, and the names queue, now empty, gives 0. The third case
  // scripts as many kLookAgain answers as kLooks (4): with a higher limit the fifth would be 0 and
  // the save would succeed.
  const Case cases[] = {
      {"a new name",
       {{{0, kCreate}}},
       "look temporary rename-if-free ",
       0,
       nullptr},
      {"a new name taken meanwhile, then the user's own file",
       {{{0, kCreate}, {0, kReplace}}, {{0, kReplace}}, {}, {}, {kLookAgain}},
       "look temporary rename-if-free look open private-temporary take-over "
       "rename ",
       0,
       nullptr},
      {"a name taken again and again",
       {{{0, kCreate}},
        {},
        {},
        {},
        {kLookAgain, kLookAgain, kLookAgain, kLookAgain}},
       "look temporary rename-if-free look temporary rename-if-free "
       "look temporary rename-if-free look temporary rename-if-free ",
       FakeSystem::kNameTaken,
       kNameKeptChanging},
      {"a look that fails",
       {{{kIoError, kCreate}}},
       "look ",
       kIoError,
       nullptr},
      {"a FIFO", {{{0, kFifo}}}, "look ", FakeSystem::kRefused, kIsFifo},
      {"the user's own file",
       {{{0, kReplace}}},
       "look open private-temporary take-over rename ",
       0,
       nullptr},
      {"another user's file: opened for writing",
       {{{0, kInPlace}}},
       "look open-w reopen-w in-place ",
       0,
       nullptr},
      {"a file that became a FIFO before the open: refused, nothing written",
       {{{0, kReplace}}, {{0, kFifo}}},
       "look open ",
       FakeSystem::kRefused,
       kIsFifo},
      {"a file gone before the open: looked at again",
       {{{0, kReplace}, {0, kFifo}}, {{kLookAgain, kReplace}}},
       "look open look ",
       FakeSystem::kRefused,
       kIsFifo},
      {"an open that fails",
       {{{0, kInPlace}}, {{kIoError, kInPlace}}},
       "look open-w ",
       kIoError,
       nullptr},
      {"the user's file, another user's once opened: written in place",
       {{{0, kReplace}}, {{0, kInPlace}}},
       "look open reopen-w in-place ",
       0,
       nullptr},
      {"replacing not permitted: written in place",
       {{{0, kReplace}}, {}, {}, {kNotPermittedError}},
       "look open private-temporary take-over reopen-w in-place ",
       0,
       nullptr},
      {"no temporary permitted: written in place",
       {{{0, kReplace}}, {}, {kNotPermittedError}},
       "look open private-temporary reopen-w in-place ",
       0,
       nullptr},
      {"replacing not permitted where writing in place is unsafe: refused",
       {{{0, kReplaceOrRefuse}}, {}, {}, {kNotPermittedError}},
       "look open private-temporary take-over ",
       FakeSystem::kRefused,
       kIsLinkedInSharedFolder},
      {"a failure to take over: the save fails, nothing written in place",
       {{{0, kReplace}}, {}, {}, {kIoError}},
       "look open private-temporary take-over ",
       kIoError,
       nullptr},
      {"a temporary name guessed: looked at again",
       {{{0, kReplace}}, {}, {kLookAgain}},
       "look open private-temporary look open private-temporary take-over "
       "rename ",
       0,
       nullptr},
      {"a failed rename fails the save",
       {{{0, kReplace}}, {}, {}, {}, {kIoError}},
       "look open private-temporary take-over rename ",
       kIoError,
       nullptr},
      {"a file that changed before it was opened for writing",
       {{{0, kInPlace}, {0, kFifo}}, {}, {}, {}, {}, {kLookAgain}},
       "look open-w reopen-w look ",
       FakeSystem::kRefused,
       kIsFifo},
  };
  // The fake ignores the bytes and their size, so no case depends on them.
  const std::uint8_t bytes[] = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because the cases are const while a run empties the queues and adds to the log.
    FakeSystem system = c.system;
    const SaveResult result = carryOutSave(system, bytes, sizeof bytes);
    // Comparing the whole log also proves what was not called: "look open " means no temporary was
    // made before the refusal.
    EXPECT_EQ(system.calls, c.calls);
    EXPECT_EQ(result.systemError, c.error);
    // Two null pointers count as equal here, so nullptr in a case demands that no reason is given.
    EXPECT_STREQ(result.reason, c.reason);
  }
}

}  // namespace
}  // namespace pal256
