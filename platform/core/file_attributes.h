// File attributes kept in the host file's mode bits, so that they persist
// across processes and restarts, travel with a rename or a copy, and need
// nothing a file system might lack (extended attributes, side files):
//
//   READONLY   file: owner write bit cleared; folder: set-user-id bit
//   HIDDEN     sticky bit
//   SYSTEM     set-group-id bit
//   ARCHIVE    group write bit
//
// None of these is set on a file made by hand with the usual umask, which
// therefore reads as FILE_ATTRIBUTE_NORMAL. As processes may run as root,
// the file functions enforce READONLY themselves.
#pragma once

#include <fileapi.h>
#include <sys/stat.h>
#include <windef.h>

namespace hu {

// The attributes of a file or folder; FILE_ATTRIBUTE_NORMAL for a file that
// has none.
DWORD AttributesFromMode(mode_t mode);
// The mode that holds `attributes` (other bits of `mode` kept).
mode_t ModeWithAttributes(mode_t mode, DWORD attributes);
bool IsReadOnlyMode(mode_t mode);

// Attributes, times and size of a file as GetFileAttributesEx and
// FindFirstFile report them (a folder's size is 0; the host keeps no
// creation time, the last write stands in for it).
WIN32_FILE_ATTRIBUTE_DATA FileAttributeData(const struct stat& st);

}  // namespace hu
