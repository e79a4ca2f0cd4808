// The save itself, the same on every platform: it looks at the name, plans,
// opens what stands there and plans again from what was opened, then
// creates, replaces, writes in place or refuses, and looks again whenever
// the name changed under it. The platform's `System` (save_file_posix.cpp,
// save_file_windows.cpp) makes the calls; it owns what it opens and makes,
// and closes and removes it when it goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "save/save_file.h"
#include "save/save_plan.h"

namespace pal256 {

/// A System call's answer for "the name changed meanwhile: look again".
inline constexpr int kLookAgain = -1;

/// How often a save looks at a name that others keep changing under it.
inline constexpr int kLooks = 4;

// System's calls, each returning 0, kLookAgain or the system's error code:
// - look(plan): plans from what stands under the name now;
// - open(forWriting, plan): opens it (for writing only if asked), and
//   plans again from what was opened;
// - openForWriting(): the opened file, for writing;
// - writeTemporary(bytes, size, replacing): a new file beside the name,
//   private to the user if `replacing`, holding the bytes;
// - takeOver(): gives the new file what the opened one has;
// - takeName(replace): flushes the new file if `replace`, closes it and
//   gives it the name: over the opened file, or only while the name is free;
// - writeInPlace(bytes, size): empties the opened file, writes and closes;
// - notPermitted(error): whether `error` is the system's "not permitted".
template <typename System>
SaveResult carryOutSave(System& system, const std::uint8_t* bytes,
                        std::size_t size) {
  for (int look = 0; look < kLooks; ++look) {
    SavePlan plan;
    int error = system.look(plan);
    if (error == 0 && plan.action == SaveAction::kCreate) {
      error = system.writeTemporary(bytes, size, /*replacing=*/false);
      error = error == 0 ? system.takeName(/*replace=*/false) : error;
    } else if (error == 0 && plan.action != SaveAction::kRefuse) {
      error = system.open(plan.action == SaveAction::kWriteInPlace, plan);
    }
    if (error == 0 && plan.action == SaveAction::kReplace) {
      error = system.writeTemporary(bytes, size, /*replacing=*/true);
      error = error == 0 ? system.takeOver() : error;
      if (error == 0) {
        return SaveResult{system.takeName(/*replace=*/true)};
      }
      if (error != kLookAgain && System::notPermitted(error)) {
        // The old file cannot be replaced by one that has all it has.
        if (plan.ifNotPermitted == SaveAction::kRefuse) {
          return SaveResult{System::kRefused, plan.reason};
        }
        plan.action = SaveAction::kWriteInPlace;
        error = 0;
      }
    }
    if (error == kLookAgain) {
      continue;
    }
    if (error != 0 || plan.action == SaveAction::kCreate) {
      return SaveResult{error};
    }
    if (plan.action == SaveAction::kRefuse) {
      return SaveResult{System::kRefused, plan.reason};
    }
    error = system.openForWriting();
    if (error != kLookAgain) {
      return SaveResult{error == 0 ? system.writeInPlace(bytes, size) : error};
    }
  }
  return SaveResult{System::kNameTaken, kNameKeptChanging};
}

}  // namespace pal256
