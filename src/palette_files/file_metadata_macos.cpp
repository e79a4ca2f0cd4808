// copyFileMetadata for macOS: the system's own copyfile carries the
// access-control list and the extended attributes.
#include <copyfile.h>

#include <cerrno>

#include "palette_files/file_metadata.h"

namespace pal256 {

int copyFileMetadata(int from, int to) {
  if (::fcopyfile(from, to, nullptr, COPYFILE_ACL | COPYFILE_XATTR) != 0) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

}  // namespace pal256
