// Carrying what a file says about who may do what with it (its extended
// attributes, access-control list among them) over to the new file that
// replaces it. One implementation per system (file_metadata_linux.cpp,
// file_metadata_macos.cpp, file_metadata_none.cpp); used by the POSIX saveFile.
#pragma once

namespace pal256 {

/// Gives the new file open as `to` the extended attributes of the file open
/// as `from`, its access-control list among them, so that `to` grants
/// exactly what `from` grants; an access-control list that `to` inherited
/// from its directory and `from` lacks is removed. Returns 0 when done (also
/// where the file system keeps no such attributes), or the error number of
/// the first one that could not be read or given: then `to` may be
/// incomplete and must not replace `from`.
int copyFileMetadata(int from, int to);

}  // namespace pal256
