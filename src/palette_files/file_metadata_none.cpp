// File metadata for POSIX systems whose extended attributes pal256 does not
// know: nothing beyond the owner, group and mode is carried over.
#include "palette_files/file_metadata.h"

namespace pal256 {

int copyFileMetadata(int /*from*/, int /*to*/) { return 0; }

mode_t newFileMode(const char* /*folder*/) { return umaskedNewFileMode(); }

}  // namespace pal256
