/*
 * Decides from a path's extension, and for wma from the file's own header, whether a file may be
 * played. IsPlayableFile hands wma paths to IsUnprotectedAsf, which opens the file and lets
 * HasDrmObject step through the header objects with small positioned reads. An object's size is
 * tested before the walk steps over it. Nothing is kept between calls.
 */
#include "PlayableFile.h"

#include <string.h>

namespace {

const BYTE kAsfHeaderId[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const BYTE kAsfContentEncryptionId[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                          0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};

// Reads exactly `size` bytes at `offset`; FALSE for a short read.
BOOL ReadAt(HANDLE h, ULONGLONG offset, void* buf, DWORD size) {
  LONG high = static_cast<LONG>(offset >> 32);
  // 0xFFFFFFFF is also a valid low half of a 64-bit position, so only GetLastError tells a failed
  // seek from a good one.
  if (SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return FALSE;
  DWORD got = 0;
  return ReadFile(h, buf, size, &got, NULL) && got == size;
}

// The top byte is widened first: as an int, 0x80 << 24 would run into the sign bit.
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
ULONGLONG U64(const BYTE* p) { return U32(p) | static_cast<ULONGLONG>(U32(p + 4)) << 32; }

// The header walk. Sizes and positions are 64-bit; a read past the file's
// end ends it.
BOOL HasDrmObject(HANDLE h, ULONGLONG fileSize) {
  BYTE head[30];
  if (!ReadAt(h, 0, head, sizeof(head)) || memcmp(head, kAsfHeaderId, 16) != 0) return FALSE;
  const ULONGLONG headerSize = U64(head + 16);
  const DWORD count = U32(head + 24);
  ULONGLONG pos = 30;
  // Each turn moves pos on by at least 24 or returns, so a huge count still ends at the file's
  // end.
  for (DWORD k = 0; k < count && pos <= headerSize; k++) {
    BYTE obj[24];
    if (!ReadAt(h, pos, obj, sizeof(obj))) return FALSE;
    const ULONGLONG size = U64(obj + 16);
    pos += 24;
    if (size < 24) return FALSE;
    if (memcmp(obj, kAsfContentEncryptionId, 16) == 0) {
      BYTE word[4];
      if (!ReadAt(h, pos, word, 4)) return FALSE;
      // L bytes lie between the two length words: with L = 16 the second is read at pos + 20 and
      // the type at pos + 24.
      const ULONGLONG L = U32(word);
      if (!ReadAt(h, pos + 4 + L, word, 4)) return FALSE;
      const DWORD T = U32(word);
      BYTE type[3];
      if (T > 3 && ReadAt(h, pos + 8 + L, type, 3) && memcmp(type, "DRM", 3) == 0) return TRUE;
    }
    // Neither subtraction wraps: size is at least 24 here, and the object's 24 bytes were read, so
    // pos is within the file.
    if (size - 24 > fileSize - pos) return FALSE;  // past the file
    pos += size - 24;
  }
  return FALSE;
}

}  // namespace

BOOL IsUnprotectedAsf(LPCWSTR pszPath) {
  HANDLE h = CreateFile(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  const ULONGLONG fileSize = static_cast<ULONGLONG>(high) << 32 | low;
  BOOL bPlayable = fileSize <= 29 || !HasDrmObject(h, fileSize);
  CloseHandle(h);
  return bPlayable;
}

BOOL IsPlayableFile(LPCWSTR pszPath) {
  LPCWSTR dot = wcsrchr(pszPath, TEXT('.'));
  if (!dot) return TRUE;
  LPCWSTR ext = dot + 1;
  if (!wcscmp(ext, TEXT("mp3")) || !wcscmp(ext, TEXT("MP3")) || !wcscmp(ext, TEXT("ogg")) ||
      !wcscmp(ext, TEXT("OGG")))
    return TRUE;
  if (!wcscmp(ext, TEXT("wma")) || !wcscmp(ext, TEXT("WMA"))) return IsUnprotectedAsf(pszPath);
  return TRUE;
}
