// The cut-safe save and its loader (hu/cut_safe_save.h).
#include "hu/cut_safe_save.h"

#include <errno.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "core/file_attributes.h"
#include "core/file_open.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/utf.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Save and load both take the name from here, so a caller that gives its own temp_path to one must
// give the same to the other. Without one, "a.dat" pairs with "a.dat.new".
std::u16string TempPathFor(LPCWSTR path, LPCWSTR temp_path) {
  if (temp_path) return hu::Str16(temp_path);
  return hu::Str16(path) + u".new";
}

// Resolves both paths of a save; FALSE with the error set.
BOOL ResolvePair(LPCWSTR path, LPCWSTR temp_path, hu::CePath* target, hu::CePath* temp) {
  unsigned error = 0;
  if (!hu::ResolveCePath(hu::Str16(path), target, &error)) return Fail(error);
  if (!hu::ResolveCePath(TempPathFor(path, temp_path), temp, &error)) return Fail(error);
  if (!target->parent_exists || !temp->parent_exists) return Fail(ERROR_PATH_NOT_FOUND);
  if (target->leaf.empty() || temp->leaf.empty()) return Fail(ERROR_ACCESS_DENIED);
  return TRUE;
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
    // An empty file is a good read: ReadFile is skipped and got stays 0. A short read is a
    // failure, such as 60 bytes of 100.
    ok = (size == 0 || ReadFile(h, out->data(), size, &got, NULL)) && got == size;
  }
  // Taken before CloseHandle, which may change the last error.
  DWORD error = GetLastError();
  CloseHandle(h);
  // A short read can leave no error code, and a failure must not report 0.
  if (!ok) SetLastError(error ? error : ERROR_READ_FAULT);
  return ok;
}

}  // namespace

namespace hu {

// Flushes the folder that holds the path, not the file's contents. Only the parent has to exist.
BOOL FlushFolderOf(LPCWSTR path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  CePath p;
  unsigned error = 0;
  if (!ResolveCePath(Str16(path), &p, &error)) return Fail(error);
  if (!p.parent_exists) return Fail(ERROR_PATH_NOT_FOUND);
  if (int err = SyncHostFolder(p.parent)) return Fail(Win32ErrorFromErrno(err));
  return TRUE;
}

BOOL SaveFileCutSafe(LPCWSTR path, const void* data, DWORD size, LPCWSTR temp_path) {
  // Null data is allowed with size 0, which saves an empty file.
  if (!path || (!data && size)) return Fail(ERROR_INVALID_PARAMETER);
  CePath target, temp;
  if (!ResolvePair(path, temp_path, &target, &temp)) return FALSE;
  struct stat st;
  // A read-only file is not replaced, as it could not be written.
  if (target.exists && stat(target.host.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)))
    return Fail(ERROR_ACCESS_DENIED);
  if (target.exists && FileInUse(target.host)) return Fail(ERROR_SHARING_VIOLATION);
  const mode_t mode = ModeWithAttributes(S_IFREG | 0600, FILE_ATTRIBUTE_ARCHIVE);
  if (int err = ReplaceHostFile(target.host, temp.host, data, size, mode)) return Fail(Win32ErrorFromErrno(err));
  return TRUE;
}

// The target is tried first, the temporary file only when the target cannot be read or the check
// refuses it. The caller's contents change only on success.
BOOL LoadFileCutSafe(LPCWSTR path, std::vector<BYTE>* contents, const SavedFileCheck& check, LPCWSTR temp_path) {
  if (!path || !contents) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string target = Str16(path);
  const std::u16string temp = TempPathFor(path, temp_path);
  // Without a check, whatever could be read counts as whole, an empty file too.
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
      // Put in place now, so that the next save cannot truncate the only
      // copy. Its folder is flushed so that the move outlives a cut.
      CePath t, n;
      // A failed move does not fail the load: the contents are already in memory, and the
      // temporary file stays for the next load.
      if (ResolvePair(path, temp_path, &t, &n) && rename(n.host.c_str(), t.host.c_str()) == 0) {
        NoteFileOp(FileOp::kRename, -1, n.host, t.host);
        SyncHostFolder(t.parent);
      }
      *contents = std::move(data);
      return TRUE;
    }
    damaged = true;
  }
  // One copy read but refused is enough for ERROR_INVALID_DATA; ERROR_FILE_NOT_FOUND means that
  // neither could be read, whatever the cause.
  return Fail(damaged ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND);
}

}  // namespace hu
