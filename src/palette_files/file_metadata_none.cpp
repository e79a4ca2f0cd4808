// File metadata for POSIX systems whose extended attributes pal256 does not
// know: nothing beyond the owner, group and mode is carried over.
#include <sys/stat.h>

#include "palette_files/file_metadata.h"

namespace pal256 {

int copyFileMetadata(int /*from*/, int /*to*/) { return 0; }

mode_t newFileMode(const char* /*folder*/) {
  const mode_t mask = ::umask(0);  // the only way to read it
  (void)::umask(mask);
  return 0666 & ~mask;
}

}  // namespace pal256
