// The picture of a video-input port, as the video simulator publishes it
// for the board's video-input source filter.
//
// Each port's picture is a shared block (run/video/PORTn, a link to the
// simulator's memfd, its size sealed): a header, then up to 720x576 pixels
// 0x00RRGGBB, top-down. The writer makes the sequence count odd while it
// writes and even again after, so a reader that saw the same even count
// before and after its copy has a whole frame.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

namespace hu::video {

constexpr uint32_t kBlockMagic = 0x4B4C4256;  // "VBLK"
constexpr uint32_t kMaxWidth = 720;
constexpr uint32_t kMaxHeight = 576;
constexpr uint32_t kPorts = 3;

struct BlockHeader {
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> sequence;
  uint32_t width;
  uint32_t height;
  uint32_t frame;  // counts the frames written
  // Fault knob: the next this-many status reads of the port fail.
  std::atomic<uint32_t> failing_status_reads;
  uint32_t reserved[10];
};
static_assert(sizeof(BlockHeader) == 64, "video block header");
constexpr size_t kBlockSize = sizeof(BlockHeader) + size_t{kMaxWidth} * kMaxHeight * 4;

// Copies the whole frame of a mapped block (kBlockSize bytes at `h`); false
// while it is being written or when its sizes are out of range.
bool CopyFrame(const BlockHeader* h, uint32_t* width, uint32_t* height, std::vector<uint32_t>* px);

// "run/video/PORTn" of this unit.
std::string BlockPath(uint32_t port);

// The writing side: publishes the port's block (in place of any earlier one).
class BlockWriter {
 public:
  BlockWriter() = default;
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  bool Publish(uint32_t port);
  // Whether the port's link still names this writer's block (another
  // writer may have published the port since).
  bool Owned() const;
  // Drops the block; the link only while it is still this writer's.
  void Withdraw();
  // Rows are cut to the block's size.
  void Write(uint32_t width, uint32_t height, const uint32_t* px);
  BlockHeader* header() { return header_; }

 private:
  BlockHeader* header_ = nullptr;
  int fd_ = -1;
  std::string link_;
  std::string target_;
};

// The reading side: maps the port's block while it is published, follows a
// newly published one, and copies whole frames.
class BlockReader {
 public:
  BlockReader() = default;
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  // The port's current frame; false when none is published.
  bool Read(uint32_t port, uint32_t* width, uint32_t* height, std::vector<uint32_t>* px);
  // Takes one of the failing status reads the fault knob asked for.
  bool TakeFailingRead(uint32_t port);

 private:
  BlockHeader* Map(uint32_t port);
  void Unmap();
  BlockHeader* header_ = nullptr;
  uint32_t port_ = 0;
  uint64_t inode_ = 0;
};

}  // namespace hu::video
