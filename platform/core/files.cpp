// Files and folders by CE path: CreateFile and the handle calls, attributes,
// folders, delete, move and copy, free space.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <windows.h>

#include <memory>

#include "core/device_open.h"
#include "core/file_attributes.h"
#include "core/file_open.h"
#include "core/file_ops.h"
#include "core/file_time.h"
#include "core/handles.h"
#include "core/paths.h"
#include "core/utf.h"

namespace {

constexpr DWORD kInvalidAttributes = 0xFFFFFFFF;

// One open host file behind a HANDLE. Most calls reach it through HandleObject's virtual methods;
// those that need the descriptor itself get it through FileOf. It owns fd_ from construction on,
// and checks reads and writes against the access kept from the open.
class FileObject : public hu::HandleObject {
 public:
  FileObject(const hu::OpenedFile& f, bool delete_on_close)
      : fd_(f.fd), readable_(f.readable), writable_(f.writable), host_(f.host), delete_on_close_(delete_on_close) {}
  // Closes a file whose object is dropped without CloseHandle. After an explicit Close, fd_ is -1
  // and nothing more happens.
  ~FileObject() override { Close(); }

  int fd() const { return fd_; }
  bool writable() const { return writable_; }

  BOOL Close() override {
    // Without this guard a second Close could close a descriptor number the host had since given
    // to another file.
    if (fd_ < 0) return TRUE;
    close(fd_);
    fd_ = -1;
    if (delete_on_close_) unlink(host_.c_str());
    return TRUE;
  }

  // Adds to *got, which must be 0 on entry (ReadFile sees to that). The loop is needed because
  // read may return fewer bytes than asked; when it fails midway, *got keeps the count already
  // read.
  BOOL Read(void* buf, DWORD n, DWORD* got) override {
    if (!readable_) return Fail(ERROR_ACCESS_DENIED);
    char* p = static_cast<char*>(buf);
    while (*got < n) {
      ssize_t r = read(fd_, p + *got, n - *got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return Fail(hu::Win32ErrorFromErrno(errno));
      if (r == 0) break;  // the end of the file: success with fewer bytes
      *got += static_cast<DWORD>(r);
    }
    return TRUE;
  }

  // Counts in *put as Read does in *got, and goes on after a partial write until all n bytes are
  // taken or an error stops it.
  BOOL Write(const void* buf, DWORD n, DWORD* put) override {
    if (!writable_) return Fail(ERROR_ACCESS_DENIED);
    const char* p = static_cast<const char*>(buf);
    while (*put < n) {
      ssize_t w = write(fd_, p + *put, n - *put);
      if (w < 0 && errno == EINTR) continue;
      // A write that takes nothing is reported as a full disk; trying it again could loop forever.
      if (w <= 0) return Fail(hu::Win32ErrorFromErrno(w < 0 ? errno : ENOSPC));
      *put += static_cast<DWORD>(w);
    }
    // One report for the whole request, made once all its bytes are written; a request of 0 bytes
    // changes nothing and reports nothing.
    if (n) hu::NoteFileOp(hu::FileOp::kWrite, fd_, host_);
    return TRUE;
  }

  // Works out the absolute target first and then seeks to it in one step, so a refused move leaves
  // the position where it was.
  DWORD SetPointer(LONG distance, LONG* distance_high, DWORD move_method) override {
    // With a high part, the two halves form one signed 64-bit distance: high -1 and low -16 give
    // 0xFFFFFFFFFFFFFFF0, which is -16. The casts through uint32_t keep a negative low half from
    // spreading its sign over the high one. Without a high part, the low half is a signed distance
    // by itself.
    int64_t move = distance_high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                                        static_cast<uint32_t>(distance))
                                 : distance;
    int64_t base;
    if (move_method == FILE_BEGIN) {
      base = 0;
    } else if (move_method == FILE_CURRENT) {
      base = lseek(fd_, 0, SEEK_CUR);
    } else if (move_method == FILE_END) {
      struct stat st;
      // A failed fstat gives -1, so that it shares the errno branch below with a failed lseek.
      base = fstat(fd_, &st) == 0 ? st.st_size : -1;
    } else {
      Fail(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
      Fail(hu::Win32ErrorFromErrno(errno));
      return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + move;
    if (target < 0) {
      Fail(ERROR_NEGATIVE_SEEK);
      return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the position must fit the returned DWORD. 0xFFFFFFFF would fit but is
    // the failure value, so 0xFFFFFFFE is the last position allowed.
    if (!distance_high && target > 0xFFFFFFFELL) {
      Fail(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
    if (lseek(fd_, target, SEEK_SET) < 0) {
      Fail(hu::Win32ErrorFromErrno(errno));
      return INVALID_SET_FILE_POINTER;
    }
    // A target of 0x100000005 stores 1 here and returns 5.
    if (distance_high) *distance_high = static_cast<LONG>(target >> 32);
    return static_cast<DWORD>(target);
  }

  DWORD GetSize(DWORD* size_high) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      Fail(hu::Win32ErrorFromErrno(errno));
      return INVALID_FILE_SIZE;
    }
    // A size of 0x140000000 stores 1 here and returns 0x40000000; a caller that passes no place
    // for the high half gets the low one alone.
    if (size_high) *size_high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    return static_cast<DWORD>(st.st_size);
  }

  BOOL Flush() override {
    if (!writable_) return Fail(ERROR_ACCESS_DENIED);
    // fdatasync flushes the contents and what is needed to read them back, such as the size, but
    // need not flush the file's times.
    if (fdatasync(fd_) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
    hu::NoteFileOp(hu::FileOp::kSync, fd_, host_);
    return TRUE;
  }

  // Overridden so that a file answers ERROR_NOT_SUPPORTED, where the base class would call the
  // handle itself invalid.
  BOOL IoControl(DWORD, void*, DWORD, void*, DWORD, DWORD*) override { return Fail(ERROR_NOT_SUPPORTED); }

 private:
  // A member of its own, because the namespace's Fail is declared only after this class.
  static BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
  }

  int fd_;
  bool readable_;
  bool writable_;
  // The host path from the open, used in reports to the observer and for the delete on close.
  std::string host_;
  bool delete_on_close_;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Resolves a path that must name something existing; sets the platform's
// error otherwise.
bool ResolveExisting(LPCWSTR ce_path, hu::CePath* path, struct stat* st) {
  unsigned error = 0;
  if (!ce_path) return Fail(ERROR_INVALID_PARAMETER);
  if (!hu::ResolveCePath(hu::Str16(ce_path), path, &error)) return Fail(error);
  // The error tells a missing last name from a missing folder on the way to it. A file that goes
  // away between the resolving and the stat ends here too.
  if (!path->exists || stat(path->host.c_str(), st) != 0)
    return Fail(path->parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  return true;
}

// Gives nullptr, with the last error set, both for a handle that is not in the table and for one
// of another kind such as a server object: the calls built on this work on files alone.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
  std::shared_ptr<FileObject> f = hu::LookupHandleAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Copies the bytes and the attributes of an open file to another.
bool CopyContents(int from, int to) {
  char buf[65536];
  for (;;) {
    ssize_t r = read(from, buf, sizeof(buf));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Fail(hu::Win32ErrorFromErrno(errno));
    if (r == 0) break;
    // A write may take only part of the block: after 40000 of 65536 bytes, the next one starts at
    // offset 40000 with 25536 left.
    for (ssize_t done = 0; done < r;) {
      ssize_t w = write(to, buf + done, static_cast<size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(hu::Win32ErrorFromErrno(w < 0 ? errno : ENOSPC));
      done += w;
    }
  }
  struct stat st;
  // Mode and times are set after the data, since each write would move the modification time
  // again. A failure here is ignored, and the copy still counts as done.
  if (fstat(from, &st) == 0) {
    // A program copied stays a program (on the device any .exe runs).
    (void)fchmod(to, hu::ModeWithAttributes(S_IFREG | 0600 | (st.st_mode & S_IXUSR), hu::AttributesFromMode(st.st_mode)));
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)futimens(to, times);
  }
  return true;
}

// Serves CopyFile, and MoveFile when a file has to go to another file system. Both ends are opened
// by OpenCeFile, as in CreateFile, but the descriptors get no FileObject, so each way out has to
// close them itself.
BOOL CopyFileImpl(LPCWSTR from, LPCWSTR to, bool fail_if_exists) {
  if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
  hu::OpenedFile src, dst;
  DWORD error = 0;
  hu::FileOpenRequest read_req;
  read_req.access = GENERIC_READ;
  read_req.share = FILE_SHARE_READ;
  read_req.disposition = OPEN_EXISTING;
  if (!hu::OpenCeFile(hu::Str16(from), read_req, &src, &error)) return Fail(error);
  hu::FileOpenRequest write_req;
  write_req.access = GENERIC_WRITE;
  // CREATE_NEW makes an existing target an error of the open itself, so no separate check can be
  // outrun by another process.
  write_req.disposition = fail_if_exists ? CREATE_NEW : CREATE_ALWAYS;
  if (!hu::OpenCeFile(hu::Str16(to), write_req, &dst, &error)) {
    close(src.fd);
    return Fail(error);
  }
  bool ok = CopyContents(src.fd, dst.fd);
  // Taken before the two closes, so that the error reported is the copy's own.
  DWORD copy_error = GetLastError();
  close(src.fd);
  close(dst.fd);
  if (!ok) return Fail(copy_error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

// Device names go to OpenDevice, which makes its own handle; every other name is opened as a host
// file and wrapped in a FileObject. The security attributes and the template handle are ignored.
HANDLE CreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                  DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string name = hu::Str16(lpFileName);
  if (hu::IsDeviceName(name)) return hu::OpenDevice(name, dwDesiredAccess, dwShareMode, dwFlagsAndAttributes);
  hu::FileOpenRequest request;
  request.access = dwDesiredAccess;
  request.share = dwShareMode;
  request.disposition = dwCreationDisposition;
  request.attributes = dwFlagsAndAttributes;
  hu::OpenedFile opened;
  DWORD error = 0;
  if (!hu::OpenCeFile(name, request, &opened, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // From here on the FileObject owns opened.fd, and closing the handle closes it.
  HANDLE h = hu::AddHandle(std::make_shared<FileObject>(opened, (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0));
  bool always = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  // The last error is set on success too: CREATE_ALWAYS and OPEN_ALWAYS return a good handle with
  // ERROR_ALREADY_EXISTS when the file was there before. It comes last so that no earlier step can
  // overwrite it.
  SetLastError(opened.existed && always ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Serves each kind of handle through the object's Read; kinds without one fail in HandleObject's
// default. The count is zeroed before any check, because Read adds to it and an early failure must
// report 0. The overlapped argument is ignored.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  DWORD local = 0;
  DWORD* got = lpNumberOfBytesRead ? lpNumberOfBytesRead : &local;
  *got = 0;
  // The shared_ptr keeps the object alive through the call, even if another thread closes the
  // handle meanwhile.
  std::shared_ptr<hu::HandleObject> obj = hu::LookupHandle(hFile);
  if (!obj) return Fail(ERROR_INVALID_HANDLE);
  // A null buffer is accepted only with a count of 0.
  if (!lpBuffer && nNumberOfBytesToRead) return Fail(ERROR_INVALID_PARAMETER);
  return obj->Read(lpBuffer, nNumberOfBytesToRead, got);
}

// Follows ReadFile's order: the count is zeroed first, then the handle and the buffer are checked,
// and the object's Write adds to the count.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED) {
  DWORD local = 0;
  DWORD* put = lpNumberOfBytesWritten ? lpNumberOfBytesWritten : &local;
  *put = 0;
  std::shared_ptr<hu::HandleObject> obj = hu::LookupHandle(hFile);
  if (!obj) return Fail(ERROR_INVALID_HANDLE);
  if (!lpBuffer && nNumberOfBytesToWrite) return Fail(ERROR_INVALID_PARAMETER);
  return obj->Write(lpBuffer, nNumberOfBytesToWrite, put);
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  std::shared_ptr<hu::HandleObject> obj = hu::LookupHandle(hFile);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  return obj->SetPointer(lDistanceToMove, lpDistanceToMoveHigh, dwMoveMethod);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  std::shared_ptr<hu::HandleObject> obj = hu::LookupHandle(hFile);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  return obj->GetSize(lpFileSizeHigh);
}

BOOL FlushFileBuffers(HANDLE hFile) {
  std::shared_ptr<hu::HandleObject> obj = hu::LookupHandle(hFile);
  if (!obj) return Fail(ERROR_INVALID_HANDLE);
  return obj->Flush();
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED) {
  // The caller's bytes-returned reaches the driver as it is: a driver that
  // does not write it leaves the caller's value, as the device manager did.
  DWORD local = 0;
  // The local variable only gives the driver somewhere to write when the caller passed no pointer.
  DWORD* returned = lpBytesReturned ? lpBytesReturned : &local;
  std::shared_ptr<hu::HandleObject> obj = hu::LookupHandle(hDevice);
  if (!obj) return Fail(ERROR_INVALID_HANDLE);
  return obj->IoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, returned);
}

// Makes the current position the file's length, in either direction: at position 100, a file of 40
// bytes gains 60 zero bytes and one of 300 loses 200.
BOOL SetEndOfFile(HANDLE hFile) {
  std::shared_ptr<FileObject> f = FileOf(hFile);
  if (!f) return FALSE;
  if (!f->writable()) return Fail(ERROR_ACCESS_DENIED);
  off_t here = lseek(f->fd(), 0, SEEK_CUR);
  if (here < 0 || ftruncate(f->fd(), here) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) {
  std::shared_ptr<FileObject> f = FileOf(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd(), &st) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
  // The host's struct stat has no creation time, so the modification time is given in its place.
  if (lpCreationTime) *lpCreationTime = hu::FileTimeFromTimespec(st.st_mtim);
  if (lpLastAccessTime) *lpLastAccessTime = hu::FileTimeFromTimespec(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = hu::FileTimeFromTimespec(st.st_mtim);
  return TRUE;
}

// The creation time is ignored, as futimens can set only the access and modification times.
BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime) {
  std::shared_ptr<FileObject> f = FileOf(hFile);
  if (!f) return FALSE;
  struct timespec times[2];
  // UTIME_OMIT leaves that time as it is, so a null pointer from the caller changes nothing. Entry
  // 0 is the access time and entry 1 the modification time.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lpLastAccessTime) times[0] = hu::TimespecFromFileTime(*lpLastAccessTime);
  if (lpLastWriteTime) times[1] = hu::TimespecFromFileTime(*lpLastWriteTime);
  if (futimens(f->fd(), times) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileAttributes(LPCWSTR lpFileName) {
  hu::CePath path;
  struct stat st;
  if (!ResolveExisting(lpFileName, &path, &st)) return kInvalidAttributes;
  return hu::AttributesFromMode(st.st_mode);
}

BOOL GetFileAttributesEx(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return Fail(ERROR_INVALID_PARAMETER);
  hu::CePath path;
  struct stat st;
  if (!ResolveExisting(lpFileName, &path, &st)) return FALSE;
  *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation) = hu::FileAttributeData(st);
  return TRUE;
}

BOOL SetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  hu::CePath path;
  struct stat st;
  if (!ResolveExisting(lpFileName, &path, &st)) return FALSE;
  // Attributes are kept in the host file's mode bits, where GetFileAttributes reads them, so
  // setting them is a chmod worked out from the present mode.
  if (chmod(path.host.c_str(), hu::ModeWithAttributes(st.st_mode, dwFileAttributes)) != 0)
    return Fail(hu::Win32ErrorFromErrno(errno));
  return TRUE;
}

BOOL CreateDirectory(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (!lpPathName) return Fail(ERROR_INVALID_PARAMETER);
  hu::CePath path;
  unsigned error = 0;
  if (!hu::ResolveCePath(hu::Str16(lpPathName), &path, &error)) return Fail(error);
  if (path.exists) return Fail(ERROR_ALREADY_EXISTS);
  if (!path.parent_exists) return Fail(ERROR_PATH_NOT_FOUND);
  // The checks above pick the usual errors, but mkdir has the last word: a folder made by someone
  // else in between still fails here, through errno.
  if (mkdir(path.host.c_str(), 0700) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
  // A new folder must not take attribute bits from its parent (set-group-id
  // is inherited by folders).
  (void)chmod(path.host.c_str(), 0700);
  return TRUE;
}

BOOL RemoveDirectory(LPCWSTR lpPathName) {
  hu::CePath path;
  struct stat st;
  if (!ResolveExisting(lpPathName, &path, &st)) return FALSE;
  if (path.leaf.empty()) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  // Checked here because the host's rmdir goes by the permissions of the parent folder, not by the
  // mode of the folder removed.
  if (hu::IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // For a folder that is not empty the host may answer EEXIST, which elsewhere means that a name
  // is taken, so it gets its own translation here.
  if (rmdir(path.host.c_str()) != 0) return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : hu::Win32ErrorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFile(LPCWSTR lpFileName) {
  hu::CePath path;
  struct stat st;
  if (!ResolveExisting(lpFileName, &path, &st)) return FALSE;
  // As with rmdir, unlink would remove a read-only file without complaint, so the attribute has to
  // be enforced here.
  if (S_ISDIR(st.st_mode) || hu::IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // The host lets an open file be unlinked while its users carry on; this check turns that into a
  // sharing violation.
  if (hu::FileInUse(path.host)) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(path.host.c_str()) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
  hu::NoteFileOp(hu::FileOp::kDelete, -1, path.host);
  return TRUE;
}

// Renames within one file system; across two, a file is copied and its source removed, while a
// folder is refused. An existing target is never replaced, except when it is the source itself.
BOOL MoveFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  hu::CePath from, to;
  struct stat st;
  if (!ResolveExisting(lpExistingFileName, &from, &st)) return FALSE;
  if (!lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);
  unsigned error = 0;
  if (!hu::ResolveCePath(hu::Str16(lpNewFileName), &to, &error)) return Fail(error);
  if (from.leaf.empty() || to.leaf.empty()) return Fail(ERROR_ACCESS_DENIED);
  if (!to.parent_exists) return Fail(ERROR_PATH_NOT_FOUND);
  std::string target = to.host;
  if (to.exists) {
    struct stat other;
    // Only the same file may be there: a change of letter case.
    if (stat(to.host.c_str(), &other) != 0 || other.st_dev != st.st_dev || other.st_ino != st.st_ino)
      return Fail(ERROR_ALREADY_EXISTS);
    // Renaming a.txt to A.txt resolves to the entry already there, so the target is put together
    // from the parent and the leaf to carry the new spelling.
    target = to.parent + "/" + to.leaf;
  }
  if (!S_ISDIR(st.st_mode) && hu::FileInUse(from.host)) return Fail(ERROR_SHARING_VIOLATION);
  if (rename(from.host.c_str(), target.c_str()) == 0) {
    hu::NoteFileOp(hu::FileOp::kRename, -1, from.host, target);
    return TRUE;
  }
  // EXDEV means that the two paths lie on different file systems, which rename cannot cross.
  if (errno == EXDEV && !S_ISDIR(st.st_mode)) {
    // Passing true keeps the rule that a move does not overwrite. The source is unlinked only
    // after the copy has succeeded, so a failed copy leaves it in place.
    if (!CopyFileImpl(lpExistingFileName, lpNewFileName, true)) return FALSE;
    unlink(from.host.c_str());
    return TRUE;
  }
  // rename gives EINVAL when a folder would be moved into itself or below itself.
  return Fail(errno == EINVAL ? ERROR_ACCESS_DENIED : hu::Win32ErrorFromErrno(errno));
}

BOOL CopyFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  return CopyFileImpl(lpExistingFileName, lpNewFileName, bFailIfExists != FALSE);
}

BOOL GetDiskFreeSpaceEx(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                        PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  hu::CePath path;
  struct stat st;
  // No folder name means the root of the CE paths.
  if (!ResolveExisting(lpDirectoryName ? lpDirectoryName : u"\\", &path, &st)) return FALSE;
  struct statvfs vfs;
  if (statvfs(path.host.c_str(), &vfs) != 0) return Fail(hu::Win32ErrorFromErrno(errno));
  // f_bavail leaves out the blocks the host reserves for privileged users, while f_bfree below
  // includes them. Widening before the product avoids overflow: 2000000 blocks of 4096 bytes are
  // 8192000000, more than 32 bits hold.
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = uint64_t(vfs.f_bfree) * vfs.f_frsize;
  return TRUE;
}
