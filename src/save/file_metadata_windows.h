// What a Windows file says about who may do what with it: its owner and
// access list, which a replacing file takes over, and its attributes. Used
// by the Windows saveFile (save_file_windows.cpp).
#pragma once

#include <windows.h>

#include "save/save_plan.h"

namespace pal256 {

/// Whether the volume of the open `file` keeps owners and access lists
/// (FILE_PERSISTENT_ACLS: NTFS and ReFS do, FAT32 and exFAT do not).
bool keepsAccessLists(HANDLE file);

/// Whether the file open as `file` (with READ_CONTROL) belongs to the user
/// the program runs as: its owner is the token's user or the token's
/// default owner for new objects.
bool ownedByUser(HANDLE file);

/// Gives the new file `to` the owner and access list of the file `from`
/// that it is to replace, both open with READ_CONTROL (and `to` with
/// WRITE_OWNER and WRITE_DAC). A list of the file's own (explicit entries,
/// or protected from inheritance) is copied; a list all inherited is left
/// to the new file's own inheritance. Returns true when the new file has
/// what the old one has; else false with `failure`: kListElsewhere where
/// the old file's inherited list is not what a new file here inherits (it
/// was moved in from another folder), kNotPermitted where the system
/// refuses the owner or the list, kOther (and `error`) where it failed.
bool takeOverSecurity(HANDLE from, HANDLE to, ReplaceFailure& failure,
                      DWORD& error);

/// Sets the attributes of the open `file`. Returns 0 or the error code.
DWORD setAttributes(HANDLE file, DWORD attributes);

}  // namespace pal256
