// The cut-safe save and its loader (hu/cut_safe_save.h).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "core/file_open.h"
#include "core/paths.h"
#include "core/utf.h"
#include "hu/cut_safe_save.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::u16string TempPathFor(LPCWSTR path, LPCWSTR temp_path) {
  if (temp_path) return hu::Str16(temp_path);
  return hu::Str16(path) + u".new";
}

// Reads a whole file; FALSE when it cannot be opened or read.
BOOL ReadWhole(const std::u16string& path, std::vector<BYTE>* out) {
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD size = GetFileSize(h, NULL);
  BOOL ok = size != INVALID_FILE_SIZE;
  if (ok) {
    out->assign(size, 0);
    DWORD got = 0;
    ok = (size == 0 || ReadFile(h, out->data(), size, &got, NULL)) && got == size;
  }
  DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) SetLastError(error ? error : ERROR_READ_FAULT);
  return ok;
}

bool Exists(const std::u16string& path) {
  return GetFileAttributes(path.c_str()) != 0xFFFFFFFF;
}

// Renames `from` over `to` in one step: the target is never missing.
BOOL RenameOver(const std::u16string& from, const std::u16string& to) {
  hu::CePath src, dst;
  unsigned error = 0;
  if (!hu::ResolveCePath(from, &src, &error) || !hu::ResolveCePath(to, &dst, &error)) return Fail(error);
  if (!src.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (!dst.parent_exists) return Fail(ERROR_PATH_NOT_FOUND);
  if (rename(src.host.c_str(), dst.host.c_str()) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
  return TRUE;
}

}  // namespace

namespace hu {

BOOL FlushFolderOf(LPCWSTR path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  CePath p;
  unsigned error = 0;
  if (!ResolveCePath(Str16(path), &p, &error)) return Fail(error);
  if (!p.parent_exists) return Fail(ERROR_PATH_NOT_FOUND);
  int fd = open(p.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(Win32ErrorFromErrno(errno));
  int rc = fsync(fd);
  int saved = errno;
  close(fd);
  if (rc != 0) return Fail(Win32ErrorFromErrno(saved));
  return TRUE;
}

BOOL SaveFileCutSafe(LPCWSTR path, const void* data, DWORD size, LPCWSTR temp_path) {
  if (!path || (!data && size)) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string target = Str16(path);
  const std::u16string temp = TempPathFor(path, temp_path);
  const LPCWSTR temp_w = temp.c_str();

  // A cut after an older save's delete left the new contents only here.
  if (!Exists(target) && Exists(temp)) {
    if (!RenameOver(temp, target) || !FlushFolderOf(path)) return FALSE;
  }

  HANDLE h = CreateFile(temp_w, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD put = 0;
  BOOL ok = (size == 0 || WriteFile(h, data, size, &put, NULL)) && put == size;
  ok = ok && FlushFileBuffers(h);
  DWORD error = ok ? 0 : (GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
  CloseHandle(h);
  if (!ok) {
    DeleteFile(temp_w);
    return Fail(error);
  }
  if (!RenameOver(temp, target)) {
    error = GetLastError();
    DeleteFile(temp_w);
    return Fail(error);
  }
  return FlushFolderOf(path);
}

BOOL LoadFileCutSafe(LPCWSTR path, std::vector<BYTE>* contents, const SavedFileCheck& check, LPCWSTR temp_path) {
  if (!path || !contents) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string target = Str16(path);
  const std::u16string temp = TempPathFor(path, temp_path);
  auto whole = [&](const std::vector<BYTE>& c) { return !check || check(c.data(), static_cast<DWORD>(c.size())); };

  std::vector<BYTE> data;
  bool damaged = false;
  if (ReadWhole(target, &data)) {
    if (whole(data)) {
      *contents = std::move(data);
      return TRUE;
    }
    damaged = true;
  }
  if (ReadWhole(temp, &data)) {
    if (whole(data)) {
      // Put in place now, so that the next save cannot truncate the only copy.
      if (RenameOver(temp, target)) FlushFolderOf(path);
      *contents = std::move(data);
      return TRUE;
    }
    damaged = true;
  }
  return Fail(damaged ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND);
}

}  // namespace hu
