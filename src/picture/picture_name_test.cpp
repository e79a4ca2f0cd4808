/*
 * Checks pictureName() against a table of file names and the names expected of them. Each name
 * goes through nameOf(), which lends pictureName() a buffer and copies the result into a string,
 * so the cases compare plain strings and share no state.
 */
#include "picture/picture_name.h"

#include <gtest/gtest.h>

#include <string>

namespace pal256 {
namespace {

std::string nameOf(const std::string& fileName) {
  // pictureName() ends the name with no zero byte, so the string is built from the returned
  // length.
  char name[kPictureNameMax];
  return {name, pictureName(fileName.data(), fileName.size(), name)};
}

TEST(PictureNameTest, FileNameMadeSafeCutAndTrimmed) {
  const std::string hundredAs(100, 'a');
  // Three bytes each: the cut counts characters.
  std::string hundredSnowmen;
  for (int i = 0; i < 101; ++i) {
    hundredSnowmen += "\xE2\x98\x83";
  }
  struct Case {
    std::string fileName;
    std::string name;
  };
  // "kept" and 96 snowmen make the 100 characters, hence 288 bytes of snowmen; the prefix goes on
  // after the cut, so that name has 108 characters.
  const Case cases[] = {
      {"sprite.png", "sprite"},
      {"archive.tar.gz", "archive.tar"},
      {".hidden", "hidden"},  // all extension: kept, then its dot dropped
      {"no extension", "no extension"},
      {" .odd \"name\"|x:y*.png", "odd _name__x_y_"},
      {"a/b\\c<d>e?f\x01g\x7F.png", "a_b_c_d_e_f_g_"},
      {hundredAs + "b.png", hundredAs},
      {hundredSnowmen + ".png", hundredSnowmen.substr(0, 300)},
      {"kept" + hundredSnowmen + ".png",
       "picture-kept" + hundredSnowmen.substr(0, 288)},
      {"  ...  .png", "picture"},
      {"", "picture"},
      {"x. .png", "x"},
      // Never the name of a palette's own file.
      {"512.png", "picture-512"},
      {"0042.gif", "picture-0042"},
      {"Ramps.png", "picture-Ramps"},
      {"KEPT-0123456789abcdef.png", "picture-KEPT-0123456789abcdef"},
      {"kept.png", "picture-kept"},
      {"512px.png", "512px"},
      {"my ramps.png", "my ramps"},
      {"ramps2.png", "ramps2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(nameOf(c.fileName), c.name);
  }
}

}  // namespace
}  // namespace pal256
