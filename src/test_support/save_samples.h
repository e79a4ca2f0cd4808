// What the saveFile tests save, and over what.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "save/save_file.h"

namespace pal256::testing {

/// Bytes to save. Line feeds (0x0A) and a Ctrl-Z (0x1A): a text-mode write
/// would change them.
inline const std::vector<std::uint8_t> kSavedBytes = {
    0x0A, 0x05, 0x01, 0x08, 0x00, 0xFF, 0x7F, 0x1A, 0x0A};

/// The content of an older file under the name.
inline const std::vector<std::uint8_t> kOldBytes = {'o', 'l', 'd'};

/// Saves as a run does, inside its own hold on signals.
inline SaveResult save(const std::string& name,
                       const std::vector<std::uint8_t>& bytes = kSavedBytes) {
  const SignalsHeld signalsHeld;
  return saveFile(name.c_str(), bytes.data(), bytes.size());
}

}  // namespace pal256::testing
