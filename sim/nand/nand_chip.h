// The NAND chip behind the controller's register window (data port 0x00,
// command 0x10, address 0x18), at the level of its command and address
// cycles: read (0x00/0x30, 0x05/0xE0, 0x50 on small pages), program
// (0x80/0x85/0x10; bits only go from 1 to 0), erase (0x60/0xD0), status
// (0x70: 0x40 ready, 0x01 fail) and reset (0xFF).
//
// The contents live in a file, one page and its spare after the other,
// every byte complemented: a hole of a sparse file is an erased page.
//
// Fault knobs: a worn block (factory mark, erase and program fail), a page
// whose program fails, a block whose erase fails, a flipped bit, status
// reads before ready (or never ready), and a power cut at the n-th program
// or erase, which is left half done.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devices/mmio.h"
#include "sim/framework/record.h"

namespace hu::sim {

struct PowerCut {};

struct NandGeometry {
  uint32_t page_size = 2048;
  uint32_t spare_size = 64;
  uint32_t pages_per_block = 64;
  uint32_t blocks = 1024;

  static NandGeometry Large() { return {2048, 64, 64, 1024}; }
  static NandGeometry Small() { return {512, 16, 32, 4096}; }
  bool large() const { return page_size > 512; }
  uint32_t raw_page() const { return page_size + spare_size; }
  uint32_t pages() const { return pages_per_block * blocks; }
  uint64_t file_size() const { return static_cast<uint64_t>(raw_page()) * pages(); }
};

class NandChip : public MmioHandler {
 public:
  static constexpr uint64_t kPhysBase = 0x9C000000;
  static constexpr uint32_t kWindowSize = 32;
  static constexpr uint32_t kRegData = 0x00;
  static constexpr uint32_t kRegCommand = 0x10;
  static constexpr uint32_t kRegAddress = 0x18;

  // `fd` stays the caller's. `record` (may be null) gets one note per run
  // of accesses: "C70" a command, "A05" an address cycle, "S40" a status
  // read, "R512"/"W512" data bytes read or written.
  NandChip(int fd, NandGeometry geometry, Record* record);

  uint32_t MmioRead(uint32_t offset, int width) override;
  void MmioWrite(uint32_t offset, int width, uint32_t value) override;

  const NandGeometry& geometry() const { return g_; }
  // Ends the run of accesses being traced, so that the record is whole.
  void FlushRecord();

  // Fault knobs.
  void SetWorn(uint32_t block);       // factory bad mark; erase and program fail
  void FailProgram(uint32_t page);    // programs of the page report failure
  void FailErase(uint32_t block);     // erases of the block report failure
  // Flips one stored bit (offset into data then spare). On an erased page
  // the flip waits for the page's next program.
  bool Flip(uint32_t page, uint32_t offset, int bit);
  void SetBusyReads(int reads);       // status reads before ready; -1 never
  // The power goes at the n-th program or erase from now (1 = the next),
  // which is left half done; the chip then does nothing. 0 disarms. With
  // `stop_caller`, the access that cut throws PowerCut, so that a test's
  // writer ends there as its process would.
  void CutAt(int step, bool stop_caller = false);
  bool cut() const { return dead_; }
  int steps() const { return steps_; }  // programs and erases so far
  void ClearFaults();
  std::string Faults() const;

  // The page and its spare as stored (page_size + spare_size bytes).
  void ReadRaw(uint32_t page, uint8_t* raw) const;
  void WriteRaw(uint32_t page, const uint8_t* raw);
  // Called after each successful program with the page as stored; a test
  // may change it.
  std::function<void(uint32_t page, std::vector<uint8_t>* raw)> after_program;
  // Called at each program or erase with the step's number (from 1) and
  // the first page it touches.
  std::function<void(int step, uint32_t page)> on_step;
  // Called at each program or erase that goes through with the chip as a
  // power cut at that step would leave it (the step half done, nothing
  // after it); the step then completes. One run of a writer so shows the
  // flash of a cut at every step, which a run cut at each one in turn
  // would take quadratic time to.
  std::function<void(int step)> cut_view;

 private:
  enum class Pending { kNone, kReadAddress, kProgramAddress, kEraseAddress, kColumn };
  void Trace(const std::string& what, uint32_t count = 0);
  void FlushTrace();
  void OnCommand(uint8_t c);
  void OnAddress(uint8_t a);
  uint8_t ReadByte();
  void LoadPage();
  void Program();
  void Erase();
  void StartBusy();
  // Counts a program or erase of `page`; false when the power goes now.
  bool Step(uint32_t page);
  // The part of the step a cut leaves done: the first half of a page's
  // bytes, of a block's pages.
  uint32_t HalfPage() const { return g_.raw_page() / 2; }
  uint32_t HalfBlock() const { return g_.pages_per_block / 2; }
  uint32_t RowCycles() const { return g_.large() ? 2 : 3; }
  uint32_t ColumnCycles() const { return g_.large() ? 2 : 1; }

  int fd_;
  NandGeometry g_;
  Record* record_;
  std::recursive_mutex lock_;

  // Command state.
  enum class Mode { kIdle, kStatus, kDataOut, kDataIn } mode_ = Mode::kIdle;
  Pending pending_ = Pending::kNone;
  std::vector<uint8_t> cycles_;
  uint32_t area_ = 0;     // small page: 0 data, page_size after 0x50
  uint32_t column_ = 0;
  uint32_t row_ = 0;
  std::vector<uint8_t> buffer_;  // page register
  bool fail_ = false;
  int busy_left_ = 0;

  // Faults.
  std::set<uint32_t> worn_, fail_program_, fail_erase_;
  struct PendingFlip {
    uint32_t page, offset;
    int bit;
  };
  std::vector<PendingFlip> flips_;
  int busy_reads_ = 0;
  int cut_at_ = 0;
  bool throw_at_cut_ = false;
  int steps_ = 0;
  bool dead_ = false;

  // The run of accesses being traced.
  std::string run_kind_;
  uint32_t run_count_ = 0;
};

}  // namespace hu::sim
