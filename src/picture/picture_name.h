// The name a picture's files carry: pal256_N_NAME.png and pal256_N_NAME.pcx,
// NAME made of the picture's own file name the same way by the page and by
// pal256_web_reference.
#pragma once

#include <cstddef>

namespace pal256 {

/// The most bytes a NAME takes: 100 characters of UTF-8.
inline constexpr std::size_t kPictureNameMax = 400;

/// Makes NAME of a picture's file name (`size` bytes of UTF-8, no folder)
/// into `name` (room for kPictureNameMax bytes) and returns its length: the
/// file name without its last extension; control characters and
/// / \ : * ? " < > | made _; cut to 100 characters; then spaces and dots
/// at either end dropped; "picture" if nothing is left. A NAME that would
/// make the name of a palette's own file is given "picture-" in front: one
/// of digits only (pal256_N_512.png), "ramps" and one that starts with
/// "kept", in any case.
std::size_t pictureName(const char* fileName, std::size_t size, char* name);

}  // namespace pal256
