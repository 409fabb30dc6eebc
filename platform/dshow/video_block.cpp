/*
 * Shares video frames between processes through one block of shared memory for each port. The
 * writer makes and maps the memory, then leaves a symbolic link to its own descriptor in the
 * unit's run folder; the reader opens that link, maps the same memory and copies frames out. A
 * sequence counter in the header is odd while a frame is being written, which lets the reader
 * reject a torn frame. Write does nothing until Publish has succeeded, while the reader maps the
 * block on demand at each call.
 */
#include "hu/video_block.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/shared_fd.h"
#include "core/unit.h"

namespace hu::video {

std::string BlockPath(uint32_t port) { return UnitRunDir() + "/video/PORT" + std::to_string(port); }

BlockWriter::~BlockWriter() { Withdraw(); }

bool BlockWriter::Publish(uint32_t port) {
  // The earlier block goes first, so a call that fails, even for a port out of range, leaves
  // nothing published.
  Withdraw();
  if (port < 1 || port > kPorts) return false;
  int fd = NewSharedMemory("video block", kBlockSize);
  if (fd < 0) return false;
  void* p = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return false;
  }
  header_ = static_cast<BlockHeader*>(p);
  // The mark is stored before the link exists: a reader that finds the link also finds the mark
  // that Map checks.
  header_->magic.store(kBlockMagic);
  fd_ = fd;
  mkdir((UnitRunDir() + "/video").c_str(), 0700);
  link_ = BlockPath(port);
  // The link stays good while this process keeps the descriptor open.
  target_ = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  // A link left behind by an earlier process would make symlink fail.
  unlink(link_.c_str());
  if (symlink(target_.c_str(), link_.c_str()) != 0) {
    Withdraw();
    return false;
  }
  return true;
}

// Another writer may since have put its own link at this port. The link counts as ours only if it
// names this process and descriptor, and readlink adds no terminator, so lengths are compared
// first.
bool BlockWriter::Owned() const {
  if (link_.empty()) return false;
  char buf[256];
  ssize_t n = readlink(link_.c_str(), buf, sizeof(buf));
  return n > 0 && static_cast<size_t>(n) == target_.size() && target_.compare(0, target_.size(), buf, n) == 0;
}

void BlockWriter::Withdraw() {
  // This needs link_ and target_, so it comes before they are cleared.
  if (Owned()) unlink(link_.c_str());
  link_.clear();
  target_.clear();
  if (header_) munmap(header_, kBlockSize);
  header_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void BlockWriter::Write(uint32_t width, uint32_t height, const uint32_t* px) {
  if (!header_) return;
  if (width > kMaxWidth) width = kMaxWidth;
  if (height > kMaxHeight) height = kMaxHeight;
  header_->sequence.fetch_add(1);  // odd: being written
  header_->width = width;
  header_->height = height;
  header_->frame++;
  auto* dst = reinterpret_cast<uint32_t*>(header_ + 1);
  memcpy(dst, px, size_t{width} * height * 4);
  header_->sequence.fetch_add(1);
}

BlockReader::~BlockReader() { Unmap(); }

void BlockReader::Unmap() {
  if (header_) munmap(header_, kBlockSize);
  header_ = nullptr;
  inode_ = 0;
}

BlockHeader* BlockReader::Map(uint32_t port) {
  struct stat st;
  std::string path = BlockPath(port);
  // A block published anew (the simulator restarted) has another memfd.
  bool linked = stat(path.c_str(), &st) == 0;
  if (header_ && port == port_ && linked && st.st_ino == inode_) return header_;
  Unmap();
  if (!linked) return nullptr;
  int fd = OpenSealedBlock(path, kBlockSize);
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  struct stat fst;
  bool ok = p != MAP_FAILED && fstat(fd, &fst) == 0;
  // The mapping keeps the memory alive without the descriptor.
  close(fd);
  if (!ok) return nullptr;
  header_ = static_cast<BlockHeader*>(p);
  if (header_->magic.load() != kBlockMagic) {
    munmap(p, kBlockSize);
    header_ = nullptr;
    return nullptr;
  }
  port_ = port;
  inode_ = fst.st_ino;
  return header_;
}

bool CopyFrame(const BlockHeader* h, uint32_t* width, uint32_t* height, std::vector<uint32_t>* px) {
  for (int tries = 0; tries < 4; tries++) {
    uint32_t before = h->sequence.load();
    if (before & 1) continue;
    uint32_t w = h->width, ht = h->height;
    // The writer is another process: its sizes are checked, never trusted.
    if (w == 0 || ht == 0 || w > kMaxWidth || ht > kMaxHeight) return false;
    px->resize(size_t{w} * ht);
    memcpy(px->data(), reinterpret_cast<const uint32_t*>(h + 1), px->size() * 4);
    // An unchanged even counter means no write began during the copy; otherwise one of the four
    // tries is spent.
    if (h->sequence.load() == before) {
      *width = w;
      *height = ht;
      return true;
    }
  }
  return false;
}

bool BlockReader::Read(uint32_t port, uint32_t* width, uint32_t* height, std::vector<uint32_t>* px) {
  BlockHeader* h = Map(port);
  return h && CopyFrame(h, width, height, px);
}

bool BlockReader::TakeFailingRead(uint32_t port) {
  BlockHeader* h = Map(port);
  if (!h) return false;
  uint32_t n = h->failing_status_reads.load();
  // A failed exchange reloads n, so the count cannot drop below zero: of two callers that see 1,
  // one takes it and the other reads 0 and gets false.
  while (n > 0)
    if (h->failing_status_reads.compare_exchange_weak(n, n - 1)) return true;
  return false;
}

}  // namespace hu::video
