// The host-file steps that decide what a power cut leaves on the disk, and a
// way for the test support to watch them. Every step of the file API that
// creates, truncates, writes, flushes, renames or deletes a file, and every
// flush of a folder, is reported to the observer (when one is set) after it
// succeeded; the power-cut harness builds from them what the disk would hold
// after a cut.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace hu {

enum class FileOp {
  kCreate,       // a file created or truncated to nothing (fd)
  kWrite,        // bytes written, not yet on the disk (fd)
  kSync,         // a file's contents flushed to the disk (fd)
  kRename,       // path renamed to `to`
  kDelete,       // path deleted
  kSyncFolder,   // the entries of folder `path` flushed to the disk
};

class FileOpObserver {
 public:
  virtual ~FileOpObserver() = default;
  // `fd` is the open file for the steps on one (-1 otherwise); `path` its
  // host path.
  virtual void OnFileOp(FileOp op, int fd, const std::string& path, const std::string& to) = 0;
};

// One observer for the process (nullptr: none). Returns once no thread is
// inside the observer it replaced, which may then be freed; never called
// from inside an observer.
void SetFileOpObserver(FileOpObserver* observer);
void NoteFileOp(FileOp op, int fd, const std::string& path, const std::string& to = {});

// The whole of the unit's own file `path` (its settings, its clock, its
// registry) into `bytes`: a symbolic link in its place is not followed
// (ELOOP). 0 or an errno; ENOENT when there is none. As ssh takes its
// files, one that another user could have written is refused, and so is
// what is no file at all (a FIFO would hold the reader until a writer
// came): the errors below.
int ReadUnitFile(const std::string& path, std::string* bytes);

// ReadUnitFile's refusals beside the OS's errnos.
constexpr int kUnitFileNotRegular = 0x4001;   // a FIFO, a socket or a device
constexpr int kUnitFileOtherOwner = 0x4002;   // another user owns it
constexpr int kUnitFileOthersWrite = 0x4003;  // its group or others may write it
// Why a unit's file of status `st` (as lstat or fstat gives it) is not
// taken as one of its user's own: EISDIR or one of the refusals above;
// 0 when it is a regular file of this process's user that no other user
// may write.
int UnitFileRefusal(const struct stat& st);
// The words for an error of ReadUnitFile: strerror's for the OS's own, the
// refusal and its remedy for the others.
std::string UnitFileError(int err);

// Flushes the entries of the folder `folder`. 0 or an errno.
int SyncHostFolder(const std::string& folder);

// Replaces the host file `path` with `size` bytes through `temp` beside it:
// the temporary file is written, flushed, renamed over the target in one
// step, and the folder is flushed. A leftover `temp` beside a missing
// target is renamed into place first (it may be the only copy) when it is
// a file of this user's that no other may write. New files get `mode`; a
// replaced file keeps its own; neither may be written by other users. The
// temporary file is always made new: whatever is in its place (a link, a
// file another user made and holds open) is removed first. 0 or an errno;
// on failure the target is unchanged.
int ReplaceHostFile(const std::string& path, const std::string& temp, const void* data, size_t size, mode_t mode);

}  // namespace hu
