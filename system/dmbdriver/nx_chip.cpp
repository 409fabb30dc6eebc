/*
 * Talks to the DMB chip over SPI in layers: single bytes make register reads and writes, registers
 * make memory transfers and a command mailbox, and the mailbox carries tuning, service, volume and
 * status calls. The mailbox calls hold one chip lock from the first parameter to the last reply
 * word, so two threads can't mix their exchanges. The interrupt side takes the same lock, moves
 * DLS texts into a ring with a lock of its own, and announces them after letting go of the chip.
 * Boot resets the chip, loads and checks the image, starts RF and publishes the result as bits in
 * the shared system info.
 */
#include "nx_chip.h"

#include <string.h>

#include <vector>

#include "dmb_config.h"

namespace {

// Ordered by channel index, not by frequency: each group of three rises by 1728 kHz, but the
// groups themselves are not sorted. Sorting the table would change what every index means.
const DWORD kBand3Khz[21] = {205280, 207008, 208736, 181280, 183008, 184736, 211280,
                             213008, 214736, 199280, 201008, 202736, 187280, 189008,
                             190736, 175280, 177008, 178736, 193280, 195008, 196736};

const DWORD kProbes[10] = {0x2484, 0x7049, 0x5432, 0x9876, 0x5678, 0x1234, 0xFFFF, 0x0000, 0xAA55, 0x55AA};

// A count of register readings with no sleep between them, so a wait that runs out takes as long
// as about a million SPI reads.
const DWORD kFifoReadings = 0xFFFFF;

const DWORD kTimeBlockAddr = 0x7FDF10;
const DWORD kLevelAddr = 0x7FDF20;
const DWORD kTuningStateAddr = 0x7FDF46;

// Holds the chip lock for a scope, so the early returns in the calls below release it too. A
// critical section lets its owner enter again, so nested use by one thread does not block.
struct ApiLock {
  explicit ApiLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~ApiLock() { LeaveCriticalSection(cs_); }
  CRITICAL_SECTION* cs_;
};

}  // namespace

// Index 21 belongs to neither band and gives 0, as does anything above 44. In the upper band 22
// gives 1452960, 23 gives 1454672 and 44 gives 1490624.
DWORD DmbFrequencyKhz(DWORD index) {
  if (index < 21) return kBand3Khz[index];
  if (index >= 22 && index <= 44) return 1452960 + 1712 * (index - 22);
  return 0;
}

// Must accept the same indexes for which DmbFrequencyKhz returns a non-zero value; the gap at 21
// is in both.
bool DmbFrequencyIndexValid(DWORD index) { return index <= 20 || (index >= 22 && index <= 44); }

// ---------------------------------------------------------------- DLS queue

DmbDlsQueue::DmbDlsQueue() {
  InitializeCriticalSection(&cs_);
  memset(slots_, 0, sizeof(slots_));
}

DmbDlsQueue::~DmbDlsQueue() { DeleteCriticalSection(&cs_); }

// Takes no lock: the caller holds the queue's lock around this call and around filling the slot.
// One slot stays unused, so that equal positions mean empty; when the write position catches the
// read position, the oldest entry is dropped.
DmbDlsSlot* DmbDlsQueue::Add() {
  DmbDlsSlot* s = &slots_[wr_];
  wr_ = (wr_ + 1) % DMB_DLS_SLOTS;
  if (wr_ == rd_) rd_ = (rd_ + 1) % DMB_DLS_SLOTS;
  memset(s, 0, sizeof(*s));
  // The entry's place counted from the oldest at the time it is added: the first one in an empty
  // queue gets 1 - 0 - 1 = 0. It is not renumbered when older entries drop out later.
  s->index = (wr_ + DMB_DLS_SLOTS - rd_) % DMB_DLS_SLOTS - 1;
  return s;
}

// Only the positions go back; the old contents stay in the slots until Add zeroes a slot for
// reuse.
void DmbDlsQueue::Clear() {
  EnterCriticalSection(&cs_);
  rd_ = wr_ = 0;
  LeaveCriticalSection(&cs_);
}

DWORD DmbDlsQueue::Count() {
  EnterCriticalSection(&cs_);
  // The slot count is added before the subtraction because the positions are unsigned: with wr_ at
  // 1 and rd_ at 5 the result is the slot count less 4, not a wrapped number.
  DWORD n = (wr_ + DMB_DLS_SLOTS - rd_) % DMB_DLS_SLOTS;
  LeaveCriticalSection(&cs_);
  return n;
}

// Entry i counts from the oldest. The slot is copied out under the lock, so a later Add can't
// change what the caller holds; when i is out of range, out is left as it was.
bool DmbDlsQueue::Get(DWORD i, DmbDlsSlot* out) {
  EnterCriticalSection(&cs_);
  DWORD n = (wr_ + DMB_DLS_SLOTS - rd_) % DMB_DLS_SLOTS;
  bool ok = i < n;
  if (ok) {
    DWORD at = (rd_ + i) % DMB_DLS_SLOTS;
    if (at == wr_) at = (wr_ + DMB_DLS_SLOTS - 1) % DMB_DLS_SLOTS;
    *out = slots_[at];
  }
  LeaveCriticalSection(&cs_);
  return ok;
}

void DmbDlsQueue::State(DWORD* rd, DWORD* wr, DWORD* n) {
  EnterCriticalSection(&cs_);
  *rd = rd_;
  *wr = wr_;
  *n = (wr_ + DMB_DLS_SLOTS - rd_) % DMB_DLS_SLOTS;
  LeaveCriticalSection(&cs_);
}

// ------------------------------------------------------------- access layer

NxChip::NxChip(DmbChipPort* port, DMB_SYS_INFO* sys) : port_(port), sys_(sys) {
  InitializeCriticalSection(&cs_nx_api_);
}

NxChip::~NxChip() { DeleteCriticalSection(&cs_nx_api_); }

void NxChip::Setup() {
  static const DWORD kLines[][3] = {
      {GPIO_OP_WRITE, 41, 1},  {GPIO_OP_DIRECTION, 41, 1}, {GPIO_OP_CFG10, 41, 1}, {GPIO_OP_CFG9, 41, 0},
      {GPIO_OP_DIRECTION, 81, 0}, {GPIO_OP_CFG10, 81, 1}, {GPIO_OP_INT_EDGE, 81, 0}, {GPIO_OP_CFG9, 81, 0},
      {GPIO_OP_WRITE, 76, 0},  {GPIO_OP_DIRECTION, 76, 1}, {GPIO_OP_CFG10, 76, 1}, {GPIO_OP_CFG9, 76, 0},
      {GPIO_OP_CFG10, 77, 1},  {GPIO_OP_CFG9, 77, 1},      {GPIO_OP_CFG10, 78, 1}, {GPIO_OP_CFG9, 78, 1},
      {GPIO_OP_CFG10, 79, 1},  {GPIO_OP_CFG9, 79, 1},
  };
  for (const auto& l : kLines) port_->Gpio(l[0], l[1], l[2]);
  port_->SpiWrite(0x40, 12);
  port_->SpiWrite(0x44, 0x34);
  port_->SpiWrite(0x00, 0x0CE2);
  port_->SpiWrite(0x02, 9);
  port_->SpiWrite(0x06, 0x70);
  // Bit 0x400 is set in the 0x0CE2 written above and is cleared last, once the other registers
  // have their values: 0x0CE2 becomes 0x08E2.
  port_->SpiWrite(0x00, port_->SpiRead(0x00) & ~0x400u);
}

void NxChip::Shutdown() {
  // Read once and used for both writes, so the other bits keep their values while bit 0x400 goes
  // up and then down.
  DWORD c = port_->SpiRead(0x00);
  port_->SpiWrite(0x00, c | 0x400);
  port_->SpiWrite(0x00, c & ~0x400u);
}

// Sends one byte, polls the busy bit up to 1000 times, then reads the data register to throw away
// the byte that came in meanwhile. Without that read, Receive16 could pick up an old byte as its
// answer.
void NxChip::Exchange(BYTE b) {
  port_->SpiWrite(0x04, b);
  for (int i = 0; i < 1000 && (port_->SpiRead(0x06) & 1); i++) {
  }
  port_->SpiRead(0x04);
}

// Sends two zero bytes only to clock the answer in, high byte first.
WORD NxChip::Receive16() {
  port_->SpiWrite(0x04, 0);
  while (port_->SpiRead(0x06) & 1) {
  }
  WORD hi = port_->SpiRead(0x04) & 0xFF;
  port_->SpiWrite(0x04, 0);
  while (port_->SpiRead(0x06) & 1) {
  }
  WORD lo = port_->SpiRead(0x04) & 0xFF;
  return static_cast<WORD>((hi << 8) | lo);
}

// One frame is four bytes: 0x00 for a write, the register, then the value with its high byte
// first, so 0x1234 goes out as 0x12, 0x34. No lock is taken here; a frame stays whole only while
// no other thread uses the chip.
void NxChip::RegWrite(BYTE reg, WORD value) {
  Exchange(0x00);
  Exchange(reg);
  Exchange(static_cast<BYTE>(value >> 8));
  Exchange(static_cast<BYTE>(value));
}

WORD NxChip::RegRead(BYTE reg) {
  Exchange(0x01);
  Exchange(reg);
  return Receive16();
}

// For a single reading by a caller that does not hold the chip lock; the methods here that already
// hold it use RegRead.
WORD NxChip::RegReadLocked(BYTE reg) {
  ApiLock l(&cs_nx_api_);
  return RegRead(reg);
}

void NxChip::ResetPulse() {
  ApiLock l(&cs_nx_api_);
  port_->Gpio(GPIO_OP_WRITE, 41, 0);
  Sleep(5);
  port_->Gpio(GPIO_OP_WRITE, 41, 1);
}

void NxChip::Line76(DWORD value) { port_->Gpio(GPIO_OP_WRITE, 76, value); }

// Writes each pattern to the low address register and reads it back. One mismatch out of ten is
// tolerated, a second means no chip. The memory transfers set this register anew each time, so the
// last pattern needs no clean-up.
bool NxChip::Detect() {
  Line76(0);
  ResetPulse();
  Sleep(10);
  int wrong = 0;
  for (DWORD p : kProbes) {
    RegWrite(NX_SDR_ADDRL, static_cast<WORD>(p));
    Sleep(1);
    if (RegRead(NX_SDR_ADDRL) != p) wrong++;
  }
  return wrong <= 1;
}

// Waits for room before a group of words is written. A first count below 12 is enough; once 12 or
// more has been seen, the count has to fall below 5. Readings of 14, 9, 4 pass only at the third,
// so the FIFO drains well before it is filled again.
bool NxChip::CheckWFifo() {
  WORD v = 0;
  bool high_seen = false;
  for (DWORD i = 0; i < kFifoReadings; i++) {
    v = RegRead(NX_SDR_DCNT);
    if (i == 0 && v < 12) return true;
    if (v >= 12) high_seen = true;
    if (high_seen && v < 5) return true;
  }
  RETAILMSG(1, (TEXT("\r\nErr -> check_sdr_wfifo_state : fifo_cnt = 0x%x\r\n"), v));
  return false;
}

// The first reading has to show all n words; from the second on, 4 are enough. MemRead passes its
// whole length, not what is left, so in a read of 6 words the last two also wait for a count of at
// least 4.
bool NxChip::CheckRFifo(DWORD n) {
  WORD v = 0;
  for (DWORD i = 0; i < kFifoReadings; i++) {
    v = RegRead(NX_SDR_DCNT);
    if (v >= n) return true;
    if (i > 0 && v >= 4) return true;
  }
  RETAILMSG(1, (TEXT("\r\nErr -> check_sdr_rfifo_state : fifo_cnt = 0x%x\r\n"), v));
  return false;
}

// Waits for bit 0 of the command register, the bit that opens a transfer, to read back as clear
// after the transfer was closed. True means the chip is done.
bool NxChip::BusyCheck() {
  for (DWORD i = 0; i < kFifoReadings; i++) {
    if (!(RegRead(NX_SDR_CMD) & 1)) return true;
  }
  RETAILMSG(1, (TEXT("\r\nErr -> check_sdr_busy_check : val = 0x%x\r\n"), 0));
  return false;
}

// Writes n 16-bit words from a byte address. The address is set once and the data register is then
// written repeatedly, with a FIFO check before each group of four. Command 1 opens the transfer
// and 0 closes it, also on failure. Returns 0 when done, 1 on a timeout.
int NxChip::MemWrite(DWORD addr, const WORD* values, DWORD n) {
  RegWrite(NX_SDR_ADDRH, static_cast<WORD>(addr >> 16));
  RegWrite(NX_SDR_ADDRL, static_cast<WORD>(addr));
  RegWrite(NX_SDR_CMD, 1);
  for (DWORD i = 0; i < n; i++) {
    if (i % 4 == 0 && !CheckWFifo()) {
      RegWrite(NX_SDR_CMD, 0);
      return 1;
    }
    RegWrite(NX_SDR_DATA, values[i]);
  }
  RegWrite(NX_SDR_CMD, 0);
  if (!BusyCheck()) {
    RETAILMSG(1, (TEXT("Err -> nx3k_sdram_write : addr = 0x%x, len = %d\r\n"), addr, n));
    return 1;
  }
  return 0;
}

// The counterpart of MemWrite, with command 3 to open and 2 to close. On failure the values read
// so far stay in the buffer, so the caller must go by the result.
int NxChip::MemRead(DWORD addr, WORD* values, DWORD n) {
  RegWrite(NX_SDR_ADDRH, static_cast<WORD>(addr >> 16));
  RegWrite(NX_SDR_ADDRL, static_cast<WORD>(addr));
  RegWrite(NX_SDR_CMD, 3);
  for (DWORD i = 0; i < n; i++) {
    if (i % 4 == 0 && !CheckRFifo(n)) {
      RegWrite(NX_SDR_CMD, 2);
      return 1;
    }
    values[i] = RegRead(NX_SDR_DATA);
  }
  RegWrite(NX_SDR_CMD, 2);
  if (!BusyCheck()) {
    RETAILMSG(1, (TEXT("Err -> nx3k_sdram_read : addr = 0x%x, len = %d\r\n"), addr, n));
    return 1;
  }
  return 0;
}

// Reads n bytes from any address, though the chip delivers words with the lower byte first. For
// address 0x101 and n = 4, the word at 0x100 gives its high byte, the next word gives both bytes,
// and the last gives its low byte: 1 + 2 + 1.
int NxChip::MemReadBytes(DWORD addr, BYTE* bytes, DWORD n) {
  if (n == 0) return 0;
  RegWrite(NX_SDR_ADDRH, static_cast<WORD>((addr & ~1u) >> 16));
  RegWrite(NX_SDR_ADDRL, static_cast<WORD>(addr & ~1u));
  RegWrite(NX_SDR_CMD, 3);
  DWORD out = 0;
  DWORD left = n;
  int result = 0;
  if (addr & 1) {
    if (!CheckRFifo(1)) {
      result = 1;
      left = 0;
    } else {
      bytes[out++] = static_cast<BYTE>(RegRead(NX_SDR_DATA) >> 8);
      left--;
    }
  }
  DWORD even = left & ~1u;
  for (DWORD i = 0; i < even / 2 && result == 0; i++) {
    if (i % 2 == 0 && !CheckRFifo(even / 2)) {
      result = 1;
      break;
    }
    WORD v = RegRead(NX_SDR_DATA);
    bytes[out++] = static_cast<BYTE>(v);
    bytes[out++] = static_cast<BYTE>(v >> 8);
  }
  if (result == 0 && (left & 1)) {
    if (!CheckRFifo(1)) {
      result = 1;
    } else {
      bytes[out++] = static_cast<BYTE>(RegRead(NX_SDR_DATA));
    }
  }
  RegWrite(NX_SDR_CMD, 2);
  BusyCheck();
  return result;
}

// ------------------------------------------------------------------ mailbox

void NxChip::LogMailbox() {
  RETAILMSG(1, (TEXT("EH2AR_CMD : 0x%x\r\n"), RegRead(NX_EH2AR_CMD)));
  RETAILMSG(1, (TEXT("EH2AR_CMD_VALID : 0x%x\r\n"), RegRead(NX_EH2AR_CMD_VALID)));
  RETAILMSG(1, (TEXT("AR2EH_CMD : 0x%x\r\n"), RegRead(NX_AR2EH_CMD)));
  RETAILMSG(1, (TEXT("AR2EH_CMD_VALID : 0x%x\r\n"), RegRead(NX_AR2EH_CMD_VALID)));
}

// Waits until the chip has taken the previous command, shown by a clear valid bit. It tries 1000
// times with at least 1 ms plus the delay between tries, so a delay of 10 can last 11 seconds or
// more. On a timeout on_error_report runs with the chip lock still held, so it must not wait for a
// thread that needs the chip.
bool NxChip::WaitSlot(DWORD delay) {
  for (int i = 0; i < 1000; i++) {
    if (delay) Sleep(delay);
    if (!(RegRead(NX_EH2AR_CMD_VALID) & 1)) return true;
    Sleep(1);
  }
  WORD cmd = RegRead(NX_EH2AR_CMD);
  RETAILMSG(1, (TEXT("nx3k_eh2ar_cmd_valid_check failed - delay = %d\r\n"), delay));
  LogMailbox();
  if (on_error_report) on_error_report(cmd);
  return false;
}

// The reverse of WaitSlot: here a set valid bit means that a reply is there. The timeout and the
// error report work the same way.
bool NxChip::WaitReply(DWORD delay) {
  for (int i = 0; i < 1000; i++) {
    if (delay) Sleep(delay);
    if (RegRead(NX_AR2EH_CMD_VALID) & 1) return true;
    Sleep(1);
  }
  WORD cmd = RegRead(NX_AR2EH_CMD);
  RETAILMSG(1, (TEXT("nx3k_ar2eh_cmd_valid_check failed - delay = %d\r\n"), delay));
  LogMailbox();
  if (on_error_report) on_error_report(cmd);
  return false;
}

// Runs one mailbox exchange; the caller holds the chip lock. Returns 0 when done, 1 when the slot
// stayed occupied, 2 when no reply came and 3 when the reply had another code. Callers use 3 to
// tell a chip that answered otherwise from one that did not answer.
int NxChip::Command(const char16_t* name, WORD code, const WORD* params, DWORD n, int reply, DWORD delay,
                    WORD* values, DWORD nvalues, WORD* got) {
  if (!WaitSlot(0)) {
    RETAILMSG(1, (TEXT("Err -> %s : eh2ar_cmd_valid_check fail\r\n"), name));
    return 1;
  }
  // The parameters go in before the code, because writing the code hands the command over; nothing
  // here sets the valid bit separately.
  for (DWORD i = 0; i < n; i++) RegWrite(NX_EH2AR_DATA, params[i]);
  RegWrite(NX_EH2AR_CMD, code);
  if (reply == -2) return 0;  // no reply
  if (!WaitReply(delay)) {
    RETAILMSG(1, (TEXT("Err -> %s : ar2eh_cmd_valid_check fail\r\n"), name));
    return 2;
  }
  WORD r = RegRead(NX_AR2EH_CMD);
  if (got) *got = r;
  if (reply >= 0 && r != reply) {
    RETAILMSG(1, (TEXT("Err -> %s - ar2eh_cmd = 0x%x\r\n"), name, r));
    RegWrite(NX_AR2EH_CMD_VALID, 1);
    return 3;
  }
  // All values are taken before the valid bit is cleared, since clearing it gives the reply
  // mailbox back to the chip.
  for (DWORD i = 0; i < nvalues; i++) values[i] = RegRead(NX_AR2EH_DATA);
  RegWrite(NX_AR2EH_CMD_VALID, 0);
  return 0;
}

// Negative, so that neither can equal a real reply code; Command compares the code only when the
// expected one is 0 or more.
#define NO_REPLY (-2)
#define ANY_REPLY (-1)

// Reads eight words and uses the first two, high word first: 0x0102 and 0x0304 make 0x01020304.
int NxChip::Get_SDK_Version(DWORD* version) {
  ApiLock l(&cs_nx_api_);
  WORD v[8] = {};
  if (Command(u"Nx3k_Get_SDK_Version", 0xF0, nullptr, 0, ANY_REPLY, 1, v, 8)) return 1;
  *version = (static_cast<DWORD>(v[0]) << 16) | v[1];
  return 0;
}

int NxChip::Set_Standby_Mode() {
  ApiLock l(&cs_nx_api_);
  int r = Command(u"Nx3k_Set_Standby_Mode", 0x80, nullptr, 0, 0x80, 10, nullptr, 0);
  if (r) return 1;
  // Written only after the chip has confirmed standby. Set_Play_Mode works in the opposite order
  // and writes its 0 before the command.
  RegWrite(NX_PT_CONFIG, 0x30);
  return 0;
}

int NxChip::Set_Play_Mode() {
  ApiLock l(&cs_nx_api_);
  RegWrite(NX_PT_CONFIG, 0);
  return Command(u"Nx3k_Set_Play_Mode", 0x81, nullptr, 0, 0x81, 10, nullptr, 0) ? 1 : 0;
}

int NxChip::Set_Sleep_Mode() {
  ApiLock l(&cs_nx_api_);
  if (Command(u"Nx3k_Set_Sleep_Mode", 0x82, nullptr, 0, ANY_REPLY, 30, nullptr, 0)) return 1;
  RegWrite(NX_PT_CONFIG, 0x30);
  return 0;
}

// Accepts 0 to 80 and refuses the rest before touching the chip. No reply is awaited, so 0 means
// only that the command was placed.
int NxChip::Set_Volume(DWORD volume) {
  if (volume >= 81) {
    RETAILMSG(1, (TEXT("Err -> DMB_Set_Volume - Invalid Range - %d\r\n"), volume));
    return 1;
  }
  ApiLock l(&cs_nx_api_);
  WORD p = static_cast<WORD>(volume & 0xFF);
  return Command(u"Nx3k_Set_Volume", 0x33, &p, 1, NO_REPLY, 0, nullptr, 0) ? 1 : 0;
}

int NxChip::Get_Volume(DWORD* volume) {
  ApiLock l(&cs_nx_api_);
  WORD v = 0;
  // The reply code 0x22 differs from the command 0x32. Several commands here answer with a code
  // other than their own, so the two numbers can't be derived from each other.
  if (Command(u"Nx3k_Get_Volume", 0x32, nullptr, 0, 0x22, 1, &v, 1)) return 1;
  *volume = v;
  return 0;
}

// Gives 64 both when the reading fails and when the chip reports 0, so Boot never publishes a
// volume of 0.
DWORD NxChip::VolumeOrDefault() {
  DWORD v = 0;
  if (Get_Volume(&v)) {
    RETAILMSG(1, (TEXT("Err -> DMB_Get_Volume : failed\r\n")));
    return 64;
  }
  return v ? v : 64;
}

int NxChip::Init_RF() {
  ApiLock l(&cs_nx_api_);
  return Command(u"Nx3k_Init_RF", 0x6A, nullptr, 0, 0x61, 20, nullptr, 0) ? 1 : 0;
}

// Sends two commands: the frequency in kHz, then the start. 205280 is 0x321E0 and goes out as the
// words 3 and 0x21E0. Neither has a reply; a free slot shows that the chip took each one. A result
// of 0 therefore says nothing about reception, which has to be read from the tuning state.
int NxChip::Start_Rx(DWORD khz) {
  ApiLock l(&cs_nx_api_);
  if (!WaitSlot(0)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Start_Rx : eh2ar_cmd_valid_check fail 1\r\n")));
    return 1;
  }
  WORD p[5] = {16, 16, static_cast<WORD>(khz >> 16), static_cast<WORD>(khz), 0};
  for (WORD v : p) RegWrite(NX_EH2AR_DATA, v);
  RegWrite(NX_EH2AR_CMD, 0x00);
  if (!WaitSlot(1)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Start_Rx : eh2ar_cmd_valid_check fail 2\r\n")));
    return 1;
  }
  RegWrite(NX_EH2AR_DATA, 1);
  RegWrite(NX_EH2AR_CMD, 0x01);
  if (!WaitSlot(10)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Start_Rx : eh2ar_cmd_valid_check fail 3\r\n")));
    return 1;
  }
  return 0;
}

int NxChip::Stop_Rx() {
  int r;
  {
    ApiLock l(&cs_nx_api_);
    r = Command(u"Nx3k_Stop_Rx", 0x02, nullptr, 0, NO_REPLY, 0, nullptr, 0) ? 1 : 0;
  }
  // The pause follows a failed stop as well, and comes after the lock is released so that other
  // threads can use the chip meanwhile.
  Sleep(50);
  return r;
}

int NxChip::Get_Ensemble_Info(ENSEMBLE_INFO* e) {
  ApiLock l(&cs_nx_api_);
  WORD p = 0, v[5] = {};
  int r = Command(u"Nx3k_Get_Ensemble_Info", 0x10, &p, 1, 0x11, 2, v, 5);
  // Only a reply with a wrong code clears the fields. After a timeout the record keeps what it had
  // before.
  if (r == 3) {
    e->esb_id = e->no_svc = 0;
    e->label_len = e->alflag_charset = 0;
  }
  if (r) return 1;
  e->esb_id = v[0];
  e->no_svc = v[1];
  e->label_len = static_cast<BYTE>(v[2]);
  e->alflag_charset = static_cast<BYTE>(v[3]);
  e->sequence = v[4];
  return 0;
}

int NxChip::Get_Ensemble_Label(ENSEMBLE_INFO* e) {
  ApiLock l(&cs_nx_api_);
  WORD p = 0, v[8] = {};
  int r = Command(u"Nx3k_Get_Ensemble_Label", 0x11, &p, 1, 0x12, 2, v, 8);
  if (r == 3) {
    memset(e->label, 0, 16);
    e->label_end = 0;
  }
  if (r) return 1;
  // Each word carries two characters, the first in its high byte: 0x4142 gives "AB". This is the
  // reverse of the byte order in MemReadBytes.
  for (int i = 0; i < 8; i++) {
    e->label[2 * i] = static_cast<BYTE>(v[i] >> 8);
    e->label[2 * i + 1] = static_cast<BYTE>(v[i]);
  }
  e->label_end = 0;
  return 0;
}

int NxChip::Get_Service_Info(DWORD idx, SERVICE_INFO* s) {
  ApiLock l(&cs_nx_api_);
  WORD p[2] = {static_cast<WORD>(idx), 0}, v[7] = {};
  int r = Command(u"Nx3k_Get_Service_Info", 0x12, p, 2, 0x13, 2, v, 7);
  if (r == 3) {
    s->svc_id = 0;
    s->no_cmp = s->primary_sc_type = s->flag_charset = s->svc_info = 0;
    s->label_len = 0;
  }
  if (r) return 1;
  s->svc_id = (static_cast<DWORD>(v[0]) << 16) | v[1];
  s->no_cmp = v[2];
  s->primary_sc_type = v[3];
  s->label_len = static_cast<BYTE>(v[4]);
  s->flag_charset = v[5];
  s->svc_info = v[6];
  return 0;
}

int NxChip::Get_Service_Label(DWORD idx, SERVICE_INFO* s) {
  ApiLock l(&cs_nx_api_);
  WORD p[2] = {static_cast<WORD>(idx), 0}, v[8] = {};
  int r = Command(u"Nx3k_Get_Service_Label", 0x13, p, 2, 0x14, 2, v, 8);
  if (r == 3) {
    memset(s->label, 0, 16);
    s->label_end = 0;
  }
  if (r) return 1;
  for (int i = 0; i < 8; i++) {
    s->label[2 * i] = static_cast<BYTE>(v[i] >> 8);
    s->label[2 * i + 1] = static_cast<BYTE>(v[i]);
  }
  s->label_end = 0;
  return 0;
}

int NxChip::Get_UserApp_Num(DWORD sid, DWORD cmp, COMPONENT_INFO* c) {
  ApiLock l(&cs_nx_api_);
  WORD p[3] = {static_cast<WORD>(sid >> 16), static_cast<WORD>(sid), static_cast<WORD>(cmp)}, v = 0;
  int r = Command(u"Nx3k_Get_UserApp_Num", 0x19, p, 3, 0x1A, 2, &v, 1);
  if (r == 3) c->user_app_flag = 0;
  if (r) return 1;
  c->user_app_flag = static_cast<BYTE>(v);
  return 0;
}

// Goes through the mailbox by hand instead of using Command, because the number of reply words is
// known only after the second one has been read.
int NxChip::Get_UserApp_Info(DWORD sid, DWORD cmp, COMPONENT_INFO* c) {
  ApiLock l(&cs_nx_api_);
  WORD p[4] = {static_cast<WORD>(sid >> 16), static_cast<WORD>(sid), static_cast<WORD>(cmp), 0};
  if (!WaitSlot(0)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Get_UserApp_Info : eh2ar_cmd_valid_check fail\r\n")));
    return 1;
  }
  for (WORD v : p) RegWrite(NX_EH2AR_DATA, v);
  RegWrite(NX_EH2AR_CMD, 0x1A);
  if (!WaitReply(2)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Get_UserApp_Info : ar2eh_cmd_valid_check fail\r\n")));
    return 1;
  }
  WORD r = RegRead(NX_AR2EH_CMD);
  if (r != 0x1B) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Get_UserApp_Info - ar2eh_cmd = 0x%x\r\n"), r));
    RegWrite(NX_AR2EH_CMD_VALID, 1);
    return 1;
  }
  c->user_app_type = RegRead(NX_AR2EH_DATA);
  WORD v = RegRead(NX_AR2EH_DATA);
  // The low five bits are the length, and bit 8 moves down to bit 7: 0x0105 gives 0x85.
  c->user_app_datalen = static_cast<BYTE>((v & 0x1F) | ((v >> 1) & 0x80));
  if (v & 0x1F) {
    // The data words are read and dropped so the reply is fully taken before it is released. Two
    // bytes share a word, rounded up: a length of 5 gives (5 - 1) / 2 + 1 = 3 words. The test
    // above is needed because a length of 0 would come out as one word.
    DWORD more = ((v & 0x1F) - 1) / 2 + 1;
    for (DWORD i = 0; i < more; i++) RegRead(NX_AR2EH_DATA);
  }
  RegWrite(NX_AR2EH_CMD_VALID, 0);
  return 0;
}

// Gives the service the next slot number, sends it along and keeps it in s->arch. Disable_Service
// sends that number back, so it needs the same record. If the first wait fails, neither the record
// nor the shared counter changes.
int NxChip::Select_Service(SERVICE_INFO* s, DWORD mode) {
  ApiLock l(&cs_nx_api_);
  if (!WaitSlot(0)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Select_Service : eh2ar_cmd_valid_check fail 1\r\n")));
    return 1;
  }
  DWORD slot = DmbGet(&sys_->dmb_arch);
  WORD p[5] = {static_cast<WORD>(slot), static_cast<WORD>(mode), static_cast<WORD>(s->svc_id >> 16),
               static_cast<WORD>(s->svc_id), 0};
  for (WORD v : p) RegWrite(NX_EH2AR_DATA, v);
  RegWrite(NX_EH2AR_CMD, 0x20);
  s->arch = static_cast<BYTE>(slot);
  // Runs from 0 to 7 and back to 0. It moves on once the command is placed, and a timeout in the
  // wait below is only logged.
  DmbPut(&sys_->dmb_arch, (slot + 1) % 8);
  if (!WaitSlot(5)) RETAILMSG(1, (TEXT("Err -> Nx3k_Select_Service : eh2ar_cmd_valid_check fail 2\r\n")));
  return 0;
}

// Uses the same command code and parameter layout as Select_Service; only the mode tells the chip
// which of the two is meant.
int NxChip::Disable_Service(const SERVICE_INFO& s, DWORD mode) {
  ApiLock l(&cs_nx_api_);
  WORD p[5] = {s.arch, static_cast<WORD>(mode), static_cast<WORD>(s.svc_id >> 16), static_cast<WORD>(s.svc_id), 0};
  return Command(u"Nx3k_Disable_Service", 0x20, p, 5, NO_REPLY, 0, nullptr, 0) ? 1 : 0;
}

int NxChip::Ctrl_DLS(DWORD on) {
  ApiLock l(&cs_nx_api_);
  WORD p = static_cast<WORD>(on);
  int r = Command(u"Nx3k_Ctrl_DLS", 0x100, &p, 1, 0x100, 2, nullptr, 0);
  return r == 3 ? 0 : (r ? 1 : 0);  // a wrong code is only logged
}

int NxChip::Set_RSSI(DWORD on, DWORD period) {
  ApiLock l(&cs_nx_api_);
  WORD p[2] = {static_cast<WORD>(on), static_cast<WORD>(period)};
  if (!WaitSlot(0)) {
    RETAILMSG(1, (TEXT("Nx3k_Set_RSSI : eh2ar_cmd_valid_check fail\r\n")));
    return 1;
  }
  for (WORD v : p) RegWrite(NX_EH2AR_DATA, v);
  RegWrite(NX_EH2AR_CMD, 0x420);
  if (!WaitReply(1)) {
    RETAILMSG(1, (TEXT("Nx3k_Set_RSSI : ar2eh_cmd_valid_check fail\r\n")));
    return 1;
  }
  WORD r = RegRead(NX_AR2EH_CMD);
  if (r != 0x420) {
    RETAILMSG(1, (TEXT("Nx3k_Set_RSSI - ar2eh_cmd = 0x%x\r\n"), r));
    RegWrite(NX_AR2EH_CMD_VALID, 1);
    return 1;
  }
  RegWrite(NX_AR2EH_CMD_VALID, 0);
  return 0;
}

int NxChip::I2C_Read_1Byte(DWORD dev, DWORD reg, DWORD* value) {
  ApiLock l(&cs_nx_api_);
  // The lowest bit of an I2C address byte is the direction, set for a read and cleared for a
  // write. Callers can pass either form: 0x42 and 0x43 both read with 0x43 and write with 0x42.
  WORD p[2] = {static_cast<WORD>((dev | 1) & 0xFF), static_cast<WORD>(reg & 0xFF)}, v = 0;
  if (Command(u"Nx3k_I2C_Read_1Byte", 0x800, p, 2, 0x800, 1, &v, 1)) return 1;
  *value = v;
  return 0;
}

int NxChip::I2C_Write_1Byte(DWORD dev, DWORD reg, DWORD value) {
  ApiLock l(&cs_nx_api_);
  WORD p[3] = {static_cast<WORD>(dev & 0xFE), static_cast<WORD>(reg & 0xFF), static_cast<WORD>(value & 0xFF)};
  return Command(u"Nx3k_I2C_Write_1Byte", 0x801, p, 3, 0x801, 1, nullptr, 0) ? 1 : 0;
}

int NxChip::VDac_ReConfig() {
  ApiLock l(&cs_nx_api_);
  return Command(u"Nx3k_VDac_ReConfig", 0x802, nullptr, 0, 0x802, 1, nullptr, 0) ? 1 : 0;
}

// ------------------------------------------------------------ status words

DWORD NxChip::TuningState(bool* ok) {
  ApiLock l(&cs_nx_api_);
  WORD v = 0;
  if (MemRead(kTuningStateAddr, &v, 1)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Get_SysInfo_Tuning_State - sdram read fail\r\n")));
    *ok = false;
    return 0;
  }
  *ok = true;
  // The status word arrives with its bytes swapped: 0x0C00 is returned as 0x000C, and the masks
  // used by callers refer to this swapped form. The flag is needed because 0 can also be a real
  // state.
  return static_cast<WORD>((v >> 8) | (v << 8));
}

// True only when every bit of the mask is set; a failed reading counts as not set.
bool NxChip::CheckTuningState(DWORD mask) {
  bool ok;
  DWORD v = TuningState(&ok);
  if (!ok) {
    RETAILMSG(1, (TEXT("Err -> DMB_Check_Tuning_State fail - val = 0x%x\r\n"), v));
    return false;
  }
  return (v & mask) == mask;
}

// The top bit marks the value as valid and the rest is divided by 1000, dropping the remainder:
// 0x8000AFC8 holds 45000 and gives 45. A failed memory read leaves the word at 0, so it ends in
// the same error path.
int NxChip::GetRssi(DWORD* level) {
  BYTE b[4] = {};
  DWORD word = 0;
  {
    ApiLock l(&cs_nx_api_);
    if (MemReadBytes(kLevelAddr, b, 4) == 0) {
      word = (static_cast<DWORD>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    }
  }
  if (!(word & 0x80000000u)) {
    RETAILMSG(1, (TEXT("Err -> Nx3k_Get_RSSI - read error - 0x%x\r\n"), word));
    *level = 0;
    return 1;
  }
  *level = (word & 0x7FFFFFFF) / 1000;
  return 0;
}

// Publishes the tuning state first, even when it could not be read and is 0. The level is read
// only with bits 0x04 and 0x08 both set and 0x80 clear: 0x0C passes, 0x04 and 0x8C do not. A level
// of -1 means no measurement, as opposed to a measured 0.
int NxChip::MeasureLevel(int* level) {
  bool ok;
  DWORD st = TuningState(&ok);
  DmbPut(&sys_->dmb_tuning_state, st);
  if (!ok || (st & 0x0C) != 0x0C || (st & 0x80)) {
    *level = -1;
    return 1;
  }
  DWORD l = 0;
  if (GetRssi(&l)) {
    *level = -1;
    return 1;
  }
  *level = static_cast<int>(l);
  return 0;
}

bool NxChip::ReadTimeBlock(DWORD words[3]) {
  ApiLock l(&cs_nx_api_);
  WORD v[6] = {};
  if (MemRead(kTimeBlockAddr, v, 6)) return false;
  // The low word comes first here, unlike the version and the service id: 0x5678 followed by
  // 0x1234 gives 0x12345678.
  for (int i = 0; i < 3; i++) words[i] = v[2 * i] | (static_cast<DWORD>(v[2 * i + 1]) << 16);
  return true;
}

// --------------------------------------------------------- interrupt side

void NxChip::ServiceInterrupt() {
  // Set only for an entry that has its text, and used after the chip lock is released, so that
  // on_dls can call into the chip or the queue.
  DmbDlsSlot* ready = nullptr;
  {
    ApiLock l(&cs_nx_api_);
    if (!(RegRead(NX_AR2EH_CMD_VALID) & 1)) return;
    WORD code = RegRead(NX_AR2EH_CMD);
    DmbDlsSlot* slot = nullptr;
    if (code == 0x101) {
      // The queue lock is taken inside the chip lock. Code that holds the queue lock must not then
      // ask for the chip, or the two could wait for each other.
      dls_.Lock();
      slot = dls_.Add();
      slot->header = RegRead(NX_AR2EH_DATA);
      slot->charset = RegRead(NX_AR2EH_DATA);
      DWORD hi = RegRead(NX_AR2EH_DATA);
      DWORD lo = RegRead(NX_AR2EH_DATA);
      slot->address = (hi << 16) | lo;
      slot->length = RegRead(NX_AR2EH_DATA);
      dls_.Unlock();
    }
    // Command keeps the chip lock until its reply is taken, so another code found here has no
    // caller waiting for it. The first sighting sets the count to 0 and the 31st repeat in a row
    // clears the mailbox, which would otherwise stay occupied. A DLS message in between starts the
    // count again.
    if (code != 0x101 && code == last_code_) {
      if (++repeat_ == 31) {
        RETAILMSG(1, (TEXT("info -> nx_isr_cmd : forced AR2EH_CMD_VALID clear - cmd = 0x%x\r\n"), code));
        last_code_ = -1;
        repeat_ = 0;
        RegWrite(NX_AR2EH_CMD_VALID, 0);
      }
    } else {
      last_code_ = code;
      repeat_ = 0;
      if (code == 0x101) RegWrite(NX_AR2EH_CMD_VALID, 0);
    }
    if (slot) {
      if (slot->length < 131) {
        // Lengths up to 130 are accepted, which leaves room for the closing zero. The text is read
        // into a local buffer first, so readers of the queue do not wait for the SPI transfer.
        BYTE text[132] = {};
        MemReadBytes(slot->address, text, slot->length);
        dls_.Lock();
        memcpy(slot->text, text, slot->length);
        // A text ending in a control character (a line feed) shows a space
        // there; an empty text has no last byte.
        if (slot->length > 0 && slot->text[slot->length - 1] < 0x20) slot->text[slot->length - 1] = ' ';
        slot->text[slot->length] = 0;
        dls_.Unlock();
        ready = slot;
      } else {
        RETAILMSG(1, (TEXT("Err -> nx2eh_cmd_process : dls over length - %d\r\n"), slot->length));
        // Queued without its text: nothing of it may be read past.
        dls_.Lock();
        slot->length = 0;
        dls_.Unlock();
      }
    }
  }
  // The pointer leads into the ring itself, so the slot can be reused once enough later entries
  // have arrived.
  if (ready && on_dls) on_dls(ready);
}

// -------------------------------------------------------------------- boot

int NxChip::HostbootMem(const BYTE* buffer, DWORD values) {
  // Skips the four header bytes and joins byte pairs with the low one first: 0x34, 0x12 become
  // 0x1234. The count is in 16-bit words and includes the zero words at the end.
  std::vector<WORD> img(values);
  for (DWORD i = 0; i < values; i++) img[i] = static_cast<WORD>(buffer[4 + 2 * i] | (buffer[5 + 2 * i] << 8));
  if (MemWrite(0, img.data(), values)) {
    RETAILMSG(1, (TEXT("Err -> nx3k_hostboot_mem - boot img sdram write fail\r\n")));
    return 1;
  }
  DWORD bytes = values * 2;
  // A sample check: 32 bytes out of every 128 are read back and compared. The limit keeps the
  // comparison inside the image: with 300 bytes the samples start at 0, 128 and 256. An image of
  // 32 bytes or less is not sampled.
  for (DWORD b = 0; b + 32 < bytes; b += 128) {
    WORD got[16];
    if (MemRead(b, got, 16)) {
      RETAILMSG(1, (TEXT("Err -> nx3k_hostboot_mem - boot img sdram read fail\r\n")));
      return 1;
    }
    if (memcmp(got, &img[b / 2], sizeof(got)) != 0) {
      RETAILMSG(1, (TEXT("img_addr = 0x%x\r\n"), b));
      RETAILMSG(1, (TEXT("img_pos = 0x%x\r\n"), b + 4));
      RETAILMSG(1, (TEXT("img_end = 0x%x\r\n"), bytes + 4));
      RETAILMSG(1, (TEXT("memory content display\r\n")));
      for (int i = 0; i < 16; i++) {
        RETAILMSG(1, (TEXT("buff[%d] = 0x%x, *(img_pos+%d) = 0x%x\r\n"), i, got[i], i, img[b / 2 + i]));
      }
      return 1;
    }
  }
  RegWrite(NX_INTR_MASK, 0xFFFE);
  RegWrite(NX_INTR_EN, 0x0001);
  RegWrite(NX_PT_STATUS0, 1);
  RegWrite(NX_PT_STATUS1, 1);
  struct Ready {
    BYTE reg;
    WORD bit;
    const char16_t* fail;
  } waits[] = {{NX_PT_STATUS0, 0x2, u"Err -> nx3k_hostboot_mem AR_INIT_DONE fail\r\n"},
               {NX_PT_STATUS1, 0x4, u"Err -> nx3k_hostboot_mem DV_INIT_DONE fail\r\n"}};
  // Each of the two waits allows 500 pauses of 20 ms, about 10 seconds, one after the other and
  // with the chip lock held by HostbootFile.
  for (const Ready& w : waits) {
    bool ready = RegRead(w.reg) & w.bit;
    for (int i = 0; i < 500 && !ready; i++) {
      Sleep(20);
      ready = RegRead(w.reg) & w.bit;
    }
    if (!ready) {
      RETAILMSG(1, (w.fail));
      return 1;
    }
  }
  return 0;
}

// Returns 0 or the DMB_BE_ bit that Boot will publish. The file is read before the chip lock is
// taken, so slow storage does not hold up other users of the chip.
int NxChip::HostbootFile(LPCWSTR path) {
  HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("Err -> nx3k_hostboot_file : Err_val = %d\r\n"), GetLastError()));
    return DMB_BE_FILE_OPEN;
  }
  DWORD size = GetFileSize(h, nullptr);
  if (size == INVALID_FILE_SIZE) {
    CloseHandle(h);
    return DMB_BE_FILE_SIZE;
  }
  std::vector<BYTE> buf;
  try {
    // Eight bytes more than the file: four in front for the word count and four at the end for
    // zeros.
    buf.assign(static_cast<size_t>(size) + 8, 0);
  } catch (...) {
    CloseHandle(h);
    return DMB_BE_NO_MEMORY;
  }
  DWORD got = 0;
  if (!ReadFile(h, buf.data() + 4, size, &got, nullptr) || got < size) {
    CloseHandle(h);
    return DMB_BE_FILE_SHORT;
  }
  CloseHandle(h);
  // Counts whole 32-bit words, so one to three bytes left at the end are overwritten with zeros. A
  // file of 1002 bytes gives 250 words, and HostbootMem then sends 502 16-bit values: 1000 bytes
  // of the file and four zero bytes.
  DWORD words = size / 4;
  buf[0] = static_cast<BYTE>(words >> 24);
  buf[1] = static_cast<BYTE>(words >> 16);
  buf[2] = static_cast<BYTE>(words >> 8);
  buf[3] = static_cast<BYTE>(words);
  memset(&buf[4 + 4 * words], 0, 4);
  ApiLock l(&cs_nx_api_);
  // A valid bit left from before would make the first WaitSlot see an occupied slot, or the first
  // WaitReply take an old reply for its own.
  if (RegRead(NX_EH2AR_CMD_VALID) & 1) RegWrite(NX_EH2AR_CMD_VALID, 0);
  if (RegRead(NX_AR2EH_CMD_VALID) & 1) RegWrite(NX_AR2EH_CMD_VALID, 0);
  // A failed load (write, verify or ready wait) is a boot error of its
  // own: without a bit the applications would wait for a boot that ended.
  if (HostbootMem(buf.data(), words * 2 + 2)) return DMB_BE_LOAD_FAIL;
  return 0;
}

// Clears the old result bits first, then sets a single one at the end of whichever path is taken.
// Success is a bit as well, so a reader who finds none knows that the boot is still running.
int NxChip::Boot(LPCWSTR path) {
  DmbClearBits(&sys_->boot_err, 0xFFFFu);
  if (!(DmbGet(&sys_->sys_flag) & DMB_SF_DETECTED)) {
    RETAILMSG(1, (TEXT("Err -> nx_dmb_boot : dmb chip not detected\r\n")));
    DmbSetBits(&sys_->boot_err, DMB_BE_NO_CHIP);
    return 1;
  }
  int state = 0;
  // Three attempts, each from a fresh reset. Any failure of HostbootFile is retried, including a
  // file that does not open; a failing Init_RF afterwards is not.
  for (int attempt = 0; attempt < 3; attempt++) {
    ResetPulse();
    state = HostbootFile(path);
    if (state == 0) break;
  }
  if (state == 0) state = Init_RF() ? DMB_BE_RF_FAIL : DMB_BE_BOOTED;
  if (state != DMB_BE_BOOTED) {
    RETAILMSG(1, (TEXT("Err -> nx_dmb_boot : boot fail - state : 0x%x\r\n"), state));
    DmbSetBits(&sys_->boot_err, static_cast<DWORD>(state));
    return 1;
  }
  DWORD ver = 0;
  if (Get_SDK_Version(&ver)) {
    RETAILMSG(1, (TEXT("Err -> nx_dmb_boot : Get SDK Version Fail - reset\r\n")));
    // A chip that can't report its version is put through reset again, and the published version
    // is set to 0 so that no earlier one remains.
    ResetPulse();
    DmbSetBits(&sys_->boot_err, DMB_BE_SDK_VERSION);
    DmbPut(&sys_->dmb_sdk_ver, 0);
    return 1;
  }
  DmbPut(&sys_->dmb_sdk_ver, ver);
  RETAILMSG(1, (TEXT("nx_dmb_boot : success - ver : 0x%x\r\n"), ver));
  DmbPut(&sys_->dmb_volume, VolumeOrDefault());
  Ctrl_DLS(1);
  WCHAR text[64];
  swprintf(text, 64, TEXT("NX3K_DMB - V%x.%x.%x.%x"), (ver >> 24) & 0xFF, (ver >> 16) & 0xFF, (ver >> 8) & 0xFF,
           ver & 0xFF);
  DmbRegWriteString(TEXT("VER_NX3K"), text);
  // Set last, so that whoever sees this bit finds the version, the volume and the registry text
  // already dealt with.
  DmbSetBits(&sys_->boot_err, DMB_BE_BOOTED);
  return 0;
}
