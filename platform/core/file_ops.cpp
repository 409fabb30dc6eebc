#include "core/file_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/power_cut_steps.h"
#include "core/unit.h"

namespace hu {

namespace {

// The observer and the calls now inside it: taking an observer away waits
// for them, so that its owner may free it at once while other threads
// (the registry's writer) still save. Never destroyed: a thread left
// running may save while exit() destroys static objects.
struct Observer {
  std::atomic<FileOpObserver*> current{nullptr};
  std::mutex lock;
  std::condition_variable idle;
  int calls = 0;
};
Observer& TheObserver() {
  static Observer* o = new Observer();
  return *o;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, p + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(w);
  }
  return 0;
}

// `hu power cut N` counts each step of a save with the flash writes of the
// simulated chips. At the step the power goes at, the disk keeps what that
// step left, less the bytes of `unflushed` (-1: none), which never reached
// it; the process stops there, and the launcher's watcher ends the unit.
// What the host keeps in the unit's run folder (the count itself, pids, the
// simulators' records) is no flash write, and does not count.
void PowerCutStep(const std::string& path, int unflushed = -1) {
  if (path.rfind(UnitRunDir() + "/", 0) == 0) return;
  if (!TakePowerCutStep("save")) return;
  if (unflushed >= 0) (void)!ftruncate(unflushed, 0);
  MarkPowerOff("power cut in the save of " + path);
  for (;;) raise(SIGSTOP);
}

// Renames and flushes the folder; 0 or an errno.
int RenameDurably(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return errno;
  NoteFileOp(FileOp::kRename, -1, from, to);
  PowerCutStep(to);
  int err = SyncHostFolder(FolderOf(to));
  if (!err) PowerCutStep(to);
  return err;
}

}  // namespace

void SetFileOpObserver(FileOpObserver* observer) {
  Observer& o = TheObserver();
  std::unique_lock<std::mutex> g(o.lock);
  o.current.store(observer);
  o.idle.wait(g, [&] { return o.calls == 0; });
}

void NoteFileOp(FileOp op, int fd, const std::string& path, const std::string& to) {
  Observer& o = TheObserver();
  if (!o.current.load()) return;  // no lock on the common path
  FileOpObserver* observer;
  {
    std::lock_guard<std::mutex> g(o.lock);
    observer = o.current.load();
    if (!observer) return;
    o.calls++;
  }
  observer->OnFileOp(op, fd, path, to);
  std::lock_guard<std::mutex> g(o.lock);
  if (--o.calls == 0) o.idle.notify_all();
}

int UnitFileRefusal(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return kUnitFileNotRegular;
  if (st.st_uid != geteuid()) return kUnitFileOtherOwner;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return kUnitFileOthersWrite;
  return 0;
}

std::string UnitFileError(int err) {
  switch (err) {
    case kUnitFileNotRegular:
      return "not a regular file (a FIFO, a socket or a device in its place): remove it";
    case kUnitFileOtherOwner:
      return "another user owns it, and may have put it there: the unit reads only its user's own files "
             "(remove it)";
    case kUnitFileOthersWrite:
      return "other users may write it: the unit reads only files its user alone may change (chmod go-w)";
    default:
      return strerror(err);
  }
}

int ReadUnitFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  // Not blocking: a FIFO in the file's place is refused, not waited on.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : UnitFileRefusal(st);
  while (!err) {
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (err) bytes->clear();
  return err;
}

int SyncHostFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int rc = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  if (rc == 0) NoteFileOp(FileOp::kSyncFolder, -1, folder);
  return rc;
}

int ReplaceHostFile(const std::string& path, const std::string& temp, const void* data, size_t size, mode_t mode) {
  struct stat st;
  const bool target_exists = stat(path.c_str(), &st) == 0;
  struct stat left;
  if (!target_exists && lstat(temp.c_str(), &left) == 0 && UnitFileRefusal(left) == 0) {
    if (int err = RenameDurably(temp, path)) return err;
  } else if (target_exists) {
    mode = st.st_mode & 07777;
  }
  // Other users may not write what the unit saves: it would be refused
  // when read back.
  mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
  // Made new, never opened as found: a link there would have the save
  // write wherever it points, and a file another user made there and holds
  // open would let him write the target through it.
  if (unlink(temp.c_str()) == 0) NoteFileOp(FileOp::kDelete, -1, temp);
  else if (errno != ENOENT) return errno;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  struct stat made;
  if (fstat(fd, &made) != 0 || !S_ISREG(made.st_mode) || made.st_uid != geteuid() || made.st_nlink != 1) {
    close(fd);
    return EEXIST;
  }
  NoteFileOp(FileOp::kCreate, fd, temp);
  PowerCutStep(path);
  (void)fchmod(fd, mode);
  int err = WriteAll(fd, data, size);
  if (!err) {
    NoteFileOp(FileOp::kWrite, fd, temp);
    PowerCutStep(path, fd);
  }
  if (!err && fsync(fd) != 0) err = errno;
  if (!err) {
    NoteFileOp(FileOp::kSync, fd, temp);
    PowerCutStep(path);
  }
  close(fd);
  if (!err && rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    return err;
  }
  NoteFileOp(FileOp::kRename, -1, temp, path);
  PowerCutStep(path);
  err = SyncHostFolder(FolderOf(path));
  if (!err) PowerCutStep(path);
  return err;
}

}  // namespace hu
