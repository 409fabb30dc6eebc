/*
 * Translates between host mode bits and Win32 attributes in both directions, and fills the
 * attribute record from a stat result through the same mapping. A change to one direction needs
 * the matching change in the other.
 */
#include "core/file_attributes.h"

#include "core/file_time.h"

namespace hu {

DWORD AttributesFromMode(mode_t mode) {
  bool dir = S_ISDIR(mode);
  DWORD a = dir ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (dir ? (mode & S_ISUID) : !(mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (mode & S_ISVTX) a |= FILE_ATTRIBUTE_HIDDEN;
  if (mode & S_ISGID) a |= FILE_ATTRIBUTE_SYSTEM;
  if (mode & S_IWGRP) a |= FILE_ATTRIBUTE_ARCHIVE;
  // NORMAL stands only for the absence of the others, so a folder, which has DIRECTORY, never gets
  // it.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

mode_t ModeWithAttributes(mode_t mode, DWORD attributes) {
  bool dir = S_ISDIR(mode);
  // The file type and the three special bits are dropped here; the special ones come back only
  // from `attributes`. A 0644 file given READONLY and ARCHIVE becomes 0464.
  mode_t m = mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  m &= ~static_cast<mode_t>(S_IWGRP);
  m |= S_IWUSR;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    if (dir) m |= S_ISUID;
    else m &= ~static_cast<mode_t>(S_IWUSR);
  }
  if (attributes & FILE_ATTRIBUTE_HIDDEN) m |= S_ISVTX;
  if (attributes & FILE_ATTRIBUTE_SYSTEM) m |= S_ISGID;
  if (attributes & FILE_ATTRIBUTE_ARCHIVE) m |= S_IWGRP;
  return m;
}

bool IsReadOnlyMode(mode_t mode) { return (AttributesFromMode(mode) & FILE_ATTRIBUTE_READONLY) != 0; }

WIN32_FILE_ATTRIBUTE_DATA FileAttributeData(const struct stat& st) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  d.dwFileAttributes = AttributesFromMode(st.st_mode);
  d.ftCreationTime = FileTimeFromTimespec(st.st_mtim);
  d.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  d.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  return d;
}

}  // namespace hu
