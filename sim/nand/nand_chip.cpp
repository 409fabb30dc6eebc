/*
 * Turns accesses to three registers into NAND operations on a file. A command write sets the mode
 * and what the next address cycles mean; the address cycles set row_ and column_; data then moves
 * through the page register buffer_. Programs and erases pass through Step(), which counts them
 * and tells whether the power goes there, before the fault sets are looked up and the file is
 * touched. Register accesses and fault knobs hold a recursive lock, so that a callback run inside
 * an access can call them again on the same thread.
 */
#include "sim/nand/nand_chip.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace hu::sim {

NandChip::NandChip(int fd, NandGeometry geometry, Record* record)
    : fd_(fd), g_(geometry), record_(record), buffer_(geometry.raw_page(), 0xFF) {}

void NandChip::ReadRaw(uint32_t page, uint8_t* raw) const {
  uint32_t n = g_.raw_page();
  // A short or failed read leaves zeros here, which complement to 0xFF.
  memset(raw, 0, n);
  off_t at = static_cast<off_t>(page % g_.pages()) * n;
  ssize_t got = pread(fd_, raw, n, at);
  (void)got;  // past the end of the file: a hole
  for (uint32_t i = 0; i < n; i++) raw[i] = static_cast<uint8_t>(~raw[i]);
}

// Replaces the stored page outright. Program() is what keeps bits going only from 1 to 0, so setup
// code can put any contents in place through here.
void NandChip::WriteRaw(uint32_t page, const uint8_t* raw) {
  uint32_t n = g_.raw_page();
  std::vector<uint8_t> inv(n);
  for (uint32_t i = 0; i < n; i++) inv[i] = static_cast<uint8_t>(~raw[i]);
  off_t at = static_cast<off_t>(page % g_.pages()) * n;
  if (pwrite(fd_, inv.data(), n, at) != static_cast<ssize_t>(n)) perror("nand: write");
}

// With a count, accesses of one kind add up until another kind, a command or an address comes: 128
// reads of 4 bytes end as one "R512". Without a count, the open run is flushed first, so that the
// notes stay in order.
void NandChip::Trace(const std::string& what, uint32_t count) {
  if (!record_) return;
  if (count) {
    if (what == run_kind_) {
      run_count_ += count;
      return;
    }
    FlushTrace();
    run_kind_ = what;
    run_count_ = count;
    return;
  }
  FlushTrace();
  record_->Note(what);
}

void NandChip::FlushRecord() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  FlushTrace();
}

void NandChip::FlushTrace() {
  if (!record_ || run_kind_.empty()) return;
  // Status reads: "S40" once, "S00*5" repeated; data: "R512".
  if (run_kind_[0] == 'S')
    record_->Note(run_count_ == 1 ? run_kind_ : run_kind_ + "*" + std::to_string(run_count_));
  else
    record_->Note(run_kind_ + std::to_string(run_count_));
  run_kind_.clear();
  run_count_ = 0;
}

uint32_t NandChip::MmioRead(uint32_t offset, int width) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (offset != kRegData) return 0;
  if (mode_ == Mode::kStatus) {
    uint8_t status = 0;
    // Each status read uses up one busy read: with 2 left the answers are 0x00, 0x00, 0x40. A
    // negative count is not used up, so the chip never gets ready.
    if (busy_left_ > 0) {
      busy_left_--;
    } else if (busy_left_ == 0 && !dead_) {
      status = 0x40;
    }
    if (fail_) status |= 0x01;
    char t[8];
    snprintf(t, sizeof(t), "S%02X", status);
    Trace(t, 1);
    return status;
  }
  uint32_t v = 0;
  for (int i = 0; i < width; i++) v |= static_cast<uint32_t>(ReadByte()) << (8 * i);
  Trace("R", static_cast<uint32_t>(width));
  return v;
}

uint8_t NandChip::ReadByte() {
  // Outside data-out mode or past the spare, reads give 0xFF and the column stays put.
  if (mode_ != Mode::kDataOut || column_ >= buffer_.size()) return 0xFF;
  return buffer_[column_++];
}

void NandChip::MmioWrite(uint32_t offset, int width, uint32_t value) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (dead_) return;
  if (offset == kRegCommand) {
    OnCommand(static_cast<uint8_t>(value));
  } else if (offset == kRegAddress) {
    OnAddress(static_cast<uint8_t>(value));
  } else if (offset == kRegData) {
    if (mode_ != Mode::kDataIn) return;
    for (int i = 0; i < width; i++) {
      // Bytes beyond the page register are dropped, but the column still moves on.
      if (column_ < buffer_.size()) buffer_[column_] = static_cast<uint8_t>(value >> (8 * i));
      column_++;
    }
    Trace("W", static_cast<uint32_t>(width));
  }
}

void NandChip::StartBusy() { busy_left_ = busy_reads_; }

void NandChip::OnCommand(uint8_t c) {
  char t[8];
  snprintf(t, sizeof(t), "C%02X", c);
  Trace(t);
  // Address cycles count from the latest command, so an unfinished address cannot mix with the
  // next one.
  cycles_.clear();
  switch (c) {
    case 0xFF:  // reset
      mode_ = Mode::kIdle;
      pending_ = Pending::kNone;
      area_ = 0;
      fail_ = false;
      StartBusy();
      break;
    case 0x70:
      mode_ = Mode::kStatus;
      break;
    // buffer_ and column_ are left alone, so a driver that polled the status in between goes on
    // reading where it was.
    case 0x00:  // read: an address may follow; without one, data out again
      area_ = 0;
      pending_ = Pending::kReadAddress;
      mode_ = Mode::kDataOut;
      break;
    case 0x50:  // small page: the spare area
      area_ = g_.large() ? 0 : g_.page_size;
      pending_ = Pending::kReadAddress;
      mode_ = Mode::kDataOut;
      break;
    case 0x30:  // large page: load the addressed page
      if (g_.large()) LoadPage();
      pending_ = Pending::kNone;
      break;
    case 0x05:  // large page: move within the page register
    // The mode is left as it is: after 0x80 the bytes already sent stay in the register and more
    // can follow at the new column.
    case 0x85:
      pending_ = Pending::kColumn;
      break;
    case 0xE0:
      pending_ = Pending::kNone;
      mode_ = Mode::kDataOut;
      break;
    case 0x80:
      // Filled with ones because Program() ANDs the register into the page: bytes not sent leave
      // the stored ones unchanged. area_ is kept, so on a small page the read command given before
      // picks data or spare.
      buffer_.assign(g_.raw_page(), 0xFF);
      pending_ = Pending::kProgramAddress;
      mode_ = Mode::kDataIn;
      break;
    case 0x10:
      pending_ = Pending::kNone;
      if (mode_ == Mode::kDataIn) Program();
      mode_ = Mode::kIdle;
      // Thrown only once the half-done page is stored and the mode is set; the lock is released as
      // the exception leaves MmioWrite().
      if (dead_ && throw_at_cut_) throw PowerCut();
      break;
    case 0x60:
      pending_ = Pending::kEraseAddress;
      mode_ = Mode::kIdle;
      break;
    case 0xD0:
      if (pending_ == Pending::kEraseAddress) Erase();
      pending_ = Pending::kNone;
      if (dead_ && throw_at_cut_) throw PowerCut();
      break;
    default:
      break;
  }
}

void NandChip::OnAddress(uint8_t a) {
  char t[8];
  snprintf(t, sizeof(t), "A%02X", a);
  Trace(t);
  cycles_.push_back(a);
  const size_t n = cycles_.size();
  auto row_from = [&](size_t first) {
    uint32_t r = 0;
    for (size_t i = first; i < n; i++) r |= static_cast<uint32_t>(cycles_[i]) << (8 * (i - first));
    return r;
  };
  switch (pending_) {
    case Pending::kReadAddress:
    case Pending::kProgramAddress: {
      // A large page takes 4 cycles, low byte first: 00 08 41 00 gives column 0x0800 = 2048, the
      // first spare byte, and row 0x41 = 65, the second page of block 1. A small page takes one
      // column and three row cycles.
      if (n != ColumnCycles() + RowCycles()) return;
      uint32_t col = g_.large() ? (cycles_[0] | (cycles_[1] << 8)) : cycles_[0];
      row_ = row_from(ColumnCycles());
      // A small page loads at its last address cycle.
      if (pending_ == Pending::kReadAddress && !g_.large()) LoadPage();
      column_ = area_ + col;
      pending_ = Pending::kNone;
      break;
    }
    case Pending::kColumn:
      if (n != 2) return;
      column_ = cycles_[0] | (cycles_[1] << 8);
      pending_ = Pending::kNone;
      break;
    case Pending::kEraseAddress:
      // pending_ stays set here, since 0xD0 erases only when it finds it.
      if (n == RowCycles()) row_ = row_from(0);
      break;
    default:
      break;
  }
}

void NandChip::LoadPage() {
  if (dead_) return;
  ReadRaw(row_, buffer_.data());
  StartBusy();
}

// on_step runs before the countdown, so a callback that calls CutAt(1) cuts the very step it was
// told of. Steps that a fault then makes fail are counted too.
bool NandChip::Step(uint32_t page) {
  steps_++;
  if (on_step) on_step(steps_, page);
  if (cut_at_ > 0 && --cut_at_ == 0) {
    dead_ = true;
    Trace("cut");
    return false;
  }
  return true;
}

// The result is the stored page ANDed with the register: 0xF0 sent over 0x3C leaves 0x30. A cut
// takes precedence over the fault sets; it leaves the first 1056 of 2112 bytes done on a large
// page and skips flips and after_program.
void NandChip::Program() {
  uint32_t page = row_ % g_.pages();
  uint32_t block = page / g_.pages_per_block;
  StartBusy();
  bool cut_now = !Step(page);
  fail_ = false;
  if (!cut_now && (worn_.count(block) || fail_program_.count(page))) {
    fail_ = true;
    return;
  }
  std::vector<uint8_t> raw(g_.raw_page());
  ReadRaw(page, raw.data());
  // raw still holds the page from before the half write, so the full program below ends the same
  // with or without cut_view.
  if (cut_view && !cut_now) {
    std::vector<uint8_t> half = raw;
    for (uint32_t i = 0; i < HalfPage(); i++) half[i] &= buffer_[i];
    WriteRaw(page, half.data());
    cut_view(steps_);
  }
  uint32_t upto = cut_now ? HalfPage() : g_.raw_page();
  for (uint32_t i = 0; i < upto; i++) raw[i] &= buffer_[i];
  if (!cut_now) {
    for (auto it = flips_.begin(); it != flips_.end();) {
      if (it->page == page) {
        raw[it->offset] ^= static_cast<uint8_t>(1u << it->bit);
        it = flips_.erase(it);
      } else {
        ++it;
      }
    }
    // The callback must keep the vector at its full size, as WriteRaw() reads raw_page() bytes
    // from it.
    if (after_program) after_program(page, &raw);
  }
  WriteRaw(page, raw.data());
}

void NandChip::Erase() {
  // A row anywhere in the block will do: row 130 with 64 pages per block gives first = 128, block
  // 2.
  uint32_t first = (row_ % g_.pages()) / g_.pages_per_block * g_.pages_per_block;
  uint32_t block = first / g_.pages_per_block;
  StartBusy();
  bool cut_now = !Step(first);
  fail_ = false;
  if (!cut_now && (worn_.count(block) || fail_erase_.count(block))) {
    fail_ = true;
    return;
  }
  std::vector<uint8_t> erased(g_.raw_page(), 0xFF);
  if (cut_view && !cut_now) {
    for (uint32_t p = 0; p < HalfBlock(); p++) WriteRaw(first + p, erased.data());
    cut_view(steps_);
  }
  uint32_t count = cut_now ? HalfBlock() : g_.pages_per_block;
  for (uint32_t p = 0; p < count; p++) WriteRaw(first + p, erased.data());
}

// The mark goes into the file and so outlasts ClearFaults(); worn_ is what makes programs and
// erases fail.
void NandChip::SetWorn(uint32_t block) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  block %= g_.blocks;
  worn_.insert(block);
  std::vector<uint8_t> raw(g_.raw_page());
  ReadRaw(block * g_.pages_per_block, raw.data());
  raw[g_.page_size + 5] = 0x00;  // bBadBlock of the first page
  WriteRaw(block * g_.pages_per_block, raw.data());
}

void NandChip::FailProgram(uint32_t page) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  fail_program_.insert(page % g_.pages());
}

void NandChip::FailErase(uint32_t block) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  fail_erase_.insert(block % g_.blocks);
}

bool NandChip::Flip(uint32_t page, uint32_t offset, int bit) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Out-of-range values are refused here, while the block and page knobs wrap them into the chip.
  if (page >= g_.pages() || offset >= g_.raw_page() || bit < 0 || bit > 7) return false;
  std::vector<uint8_t> raw(g_.raw_page());
  ReadRaw(page, raw.data());
  bool erased = true;
  for (uint8_t b : raw) erased = erased && b == 0xFF;
  if (erased) {
    flips_.push_back({page, offset, bit});
    return true;
  }
  raw[offset] ^= static_cast<uint8_t>(1u << bit);
  WriteRaw(page, raw.data());
  return true;
}

void NandChip::SetBusyReads(int reads) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  busy_reads_ = reads < 0 ? -1 : reads;
  busy_left_ = busy_reads_;
}

void NandChip::CutAt(int step, bool stop_caller) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  cut_at_ = step < 0 ? 0 : step;
  throw_at_cut_ = stop_caller;
}

// Also gives a cut chip its power back. What is in the file stays: bad marks, flipped bits,
// half-done steps.
void NandChip::ClearFaults() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  worn_.clear();
  fail_program_.clear();
  fail_erase_.clear();
  flips_.clear();
  busy_reads_ = 0;
  busy_left_ = 0;
  cut_at_ = 0;
  dead_ = false;
  throw_at_cut_ = false;
}

std::string NandChip::Faults() const {
  std::string s;
  for (uint32_t b : worn_) s += "bad " + std::to_string(b) + "\n";
  for (uint32_t p : fail_program_) s += "failprog " + std::to_string(p) + "\n";
  for (uint32_t b : fail_erase_) s += "failerase " + std::to_string(b) + "\n";
  for (const PendingFlip& f : flips_)
    s += "flip " + std::to_string(f.page) + " " + std::to_string(f.offset) + " " + std::to_string(f.bit) + " (at program)\n";
  if (busy_reads_) s += busy_reads_ < 0 ? std::string("busy never\n") : "busy " + std::to_string(busy_reads_) + "\n";
  if (dead_) s += "power cut\n";
  return s;
}

}  // namespace hu::sim
