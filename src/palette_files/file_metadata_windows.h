// What a Windows file says about who may do what with it: its owner and
// access list, which a replacing file takes over, and its attributes. Used
// by the Windows saveFile (save_file_windows.cpp).
#pragma once

#include <windows.h>

namespace pal256 {

/// Whether the access list of the file `name` refuses this user writing
/// it; a list the user may not even read refuses too. Then no other
/// program's letting go of the file can help.
bool accessListRefusesWriting(const wchar_t* name);

/// Whether the volume of the open `file` keeps owners and access lists
/// (FILE_PERSISTENT_ACLS: NTFS and ReFS do, FAT32 and exFAT do not).
bool keepsAccessLists(HANDLE file);

/// Whether the file open as `file` (with READ_CONTROL) belongs to the user
/// the program runs as: its owner is the token's user or the token's
/// default owner for new objects.
bool ownedByUser(HANDLE file);

/// What became of giving a new file what the old one has.
enum class Takeover {
  kGiven,         ///< the new file has it all
  kWriteInPlace,  ///< it cannot have it: the old file is to be written
  kFailed,        ///< the system failed otherwise: the save fails
};

/// Gives the new file `to` the owner and access list of the file `from`
/// that it is to replace, both open with READ_CONTROL (and `to` with
/// WRITE_OWNER and WRITE_DAC). A list of the file's own (explicit entries,
/// or protected from inheritance) is copied; a list all inherited is left
/// to the new file's own inheritance, where that gives the same entries:
/// where it does not (the old file was moved in from another folder), or
/// where the system refuses the owner or the list, the old file is to be
/// written in place, which keeps both exactly. `error` gets the system's
/// code of a failure.
Takeover takeOverSecurity(HANDLE from, HANDLE to, DWORD& error);

/// Sets the attributes of the open `file`. Returns 0 or the error code.
DWORD setAttributes(HANDLE file, DWORD attributes);

}  // namespace pal256
