// copyFileMetadata for POSIX systems whose extended attributes pal256 does
// not know: nothing beyond the owner, group and mode is carried over.
#include "palette_files/file_metadata.h"

namespace pal256 {

int copyFileMetadata(int /*from*/, int /*to*/) { return 0; }

}  // namespace pal256
