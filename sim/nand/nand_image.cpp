/*
 * Lays out and edits the contents of a NAND image: it builds the factory set, creates the image
 * file, changes the boot arguments and sets fault knobs from text. Contents go through
 * StorePages(), which adds the spare to each page, down to NandChip::WriteRaw(). That path
 * bypasses the command cycles, so these writes count no steps and meet no fault knobs.
 * WriteFactorySet() expects an erased chip, which CreateImage() gets from a file made of holes.
 */
#include "sim/nand/nand_image.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "nand_ecc.h"
#include "sim/nand/boot_images.h"

namespace hu::sim {
namespace {

// Byte offsets in block 0, just behind the 512-byte loader: in page 0 on large pages, in page 1 on
// small ones.
constexpr uint32_t kBootArgsLaunch = 540, kBootArgsStart = 544, kBootArgsLength = 548, kBootArgsReservedMb = 552;
constexpr uint32_t kMbootStart = 2048;
constexpr uint32_t kFactoryMbootLength = 0x10000, kFactoryMbootAddress = 0x8C000000;
constexpr uint32_t kFactoryOsLength = 0x100000, kFactoryOsAddress = 0x8C200000;
constexpr uint8_t kReservedMark = 0x01;  // clear in the sector info: the block is reserved

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Both starts fall on block boundaries: the logo on block 3 (large) or 18 (small), the OS on block
// 17 or 128.
uint32_t LogoStart(const NandGeometry& g) { return g.large() ? 0x60000 : 0x48000; }
uint32_t OsStart(const NandGeometry& g) { return g.large() ? 0x220000 : 0x200000; }

// The page's spare as the driver writes it: sector info, then the ECC.
void FillSpare(const NandGeometry& g, const uint8_t* data, bool mark_reserved, uint8_t* spare) {
  memset(spare, 0xFF, g.spare_size);
  // One cleared bit marks the block: the byte becomes 0xFE.
  if (mark_reserved) spare[4] = static_cast<uint8_t>(~kReservedMark);
  for (uint32_t k = 0; k < g.page_size / NAND_ECC_CHUNK; k++)
    NandEccCompute(data + k * NAND_ECC_CHUNK, spare + 8 + k * NAND_ECC_BYTES);
}

}  // namespace

// The sizes are 2112 * 65536 = 138412032 bytes for large pages and 528 * 131072 = 69206016 for
// small ones; the match must be exact.
bool GeometryOfImage(uint64_t size, NandGeometry* g) {
  for (const NandGeometry& c : {NandGeometry::Large(), NandGeometry::Small()}) {
    if (c.file_size() == size) {
      *g = c;
      return true;
    }
  }
  return false;
}

// A last partial page is filled up with 0xFF before its ECC is computed: 3000 bytes on large pages
// take two pages, the second with 952 bytes of data. Data past the end of the chip is dropped.
void StorePages(NandChip& chip, uint32_t first_page, const uint8_t* data, size_t bytes, bool reserved) {
  const NandGeometry& g = chip.geometry();
  std::vector<uint8_t> raw(g.raw_page());
  for (size_t done = 0, page = first_page; done < bytes && page < g.pages(); done += g.page_size, page++) {
    const size_t n = bytes - done < g.page_size ? bytes - done : g.page_size;
    memset(raw.data(), 0xFF, g.page_size);
    memcpy(raw.data(), data + done, n);
    FillSpare(g, raw.data(), reserved && page % g.pages_per_block == 0, raw.data() + g.page_size);
    chip.WriteRaw(static_cast<uint32_t>(page), raw.data());
  }
}

void WriteFactorySet(NandChip& chip) {
  const NandGeometry& g = chip.geometry();
  const uint32_t block = g.page_size * g.pages_per_block;
  const std::string label = "factory";
  const std::vector<uint8_t> loader = MakeLoaderFile(label);
  const std::vector<uint8_t> mboot = MakeNb0(ImageKind::kMboot, label, kFactoryMbootLength, kFactoryMbootAddress);
  const std::vector<uint8_t> os = MakeNb0(ImageKind::kOs, label, kFactoryOsLength, kFactoryOsAddress);
  const std::vector<uint8_t> logo = MakeLogo(label);

  // Block 0 is put together in memory first, because loader, boot arguments and MBOOT share pages
  // on some geometries and each page gets its ECC once, over the final data.
  std::vector<uint8_t> b0(block, 0xFF);
  memcpy(b0.data(), loader.data() + 4096, 512);
  Put32(&b0[kBootArgsLaunch], kFactoryOsAddress);
  Put32(&b0[kBootArgsStart], kFactoryOsAddress);
  Put32(&b0[kBootArgsLength], kFactoryOsLength);
  Put32(&b0[kBootArgsReservedMb], kFactoryReservedMb);
  // A large block has room for 129024 bytes of MBOOT, a small one for 14336; the rest goes on from
  // block 1.
  const size_t in_b0 = std::min<size_t>(block - kMbootStart, mboot.size());
  memcpy(&b0[kMbootStart], mboot.data(), in_b0);
  StorePages(chip, 0, b0.data(), b0.size(), true);
  if (mboot.size() > in_b0) StorePages(chip, g.pages_per_block, mboot.data() + in_b0, mboot.size() - in_b0, true);
  StorePages(chip, LogoStart(g) / g.page_size, logo.data(), logo.size(), true);
  StorePages(chip, OsStart(g) / g.page_size, os.data(), os.size(), true);
  // Every block of the reserved area carries the mark, written or not.
  std::vector<uint8_t> raw(g.raw_page());
  // 28 MB are 224 large blocks or 1792 small ones.
  const uint32_t reserved_blocks = kFactoryReservedMb * (1024 * 1024 / block);
  for (uint32_t b = 0; b < reserved_blocks && b < g.blocks; b++) {
    chip.ReadRaw(b * g.pages_per_block, raw.data());
    if (!(raw[g.page_size + 4] & kReservedMark)) continue;
    // Only the mark changes, so the page's data and ECC still belong together.
    raw[g.page_size + 4] = static_cast<uint8_t>(~kReservedMark);
    chip.WriteRaw(b * g.pages_per_block, raw.data());
  }
}

// The image is built under a temporary name and renamed when complete and synced, so `path` never
// shows a half-made one.
bool CreateImage(const std::string& path, const NandGeometry& g) {
  const std::string tmp = path + ".new";
  int fd = open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, static_cast<off_t>(g.file_size())) == 0;
  if (ok) {
    NandChip chip(fd, g, nullptr);
    WriteFactorySet(chip);
    ok = fsync(fd) == 0;
  }
  // Kept because close() and unlink() may change errno before the caller reads it.
  int err = errno;
  close(fd);
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) unlink(tmp.c_str());
  errno = err;
  return ok;
}

// Takes the value as stored, without checking the ECC; an erased chip gives 0xFFFFFFFF. On small
// pages 552 is byte 40 of page 1.
uint32_t ReservedMb(const NandChip& chip) {
  const NandGeometry& g = chip.geometry();
  std::vector<uint8_t> raw(g.raw_page());
  chip.ReadRaw(kBootArgsReservedMb / g.page_size, raw.data());
  const uint8_t* p = &raw[kBootArgsReservedMb % g.page_size];
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void SetReservedMb(NandChip& chip, uint32_t mb) {
  const NandGeometry& g = chip.geometry();
  const uint32_t page = kBootArgsReservedMb / g.page_size;
  std::vector<uint8_t> raw(g.raw_page());
  chip.ReadRaw(page, raw.data());
  Put32(&raw[kBootArgsReservedMb % g.page_size], mb);
  // StorePages() rebuilds the spare, so the mark has to be read first and passed on, or the block
  // would lose it.
  const bool reserved = !(raw[g.page_size + 4] & kReservedMark);
  StorePages(chip, page, raw.data(), g.page_size, reserved);
}

// Adds to the knobs already set; a caller that wants just those of the text calls ClearFaults()
// first.
int ApplyFaults(NandChip& chip, const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int applied = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    long long a = 0;
    words >> what;
    // Handled apart as its value may be a word. "busy 0" is skipped and not counted.
    if (what == "busy") {
      std::string n;
      words >> n;
      if (n == "never") chip.SetBusyReads(-1);
      else if (!n.empty() && (a = strtoll(n.c_str(), nullptr, 0)) > 0 && a < 1000000000) chip.SetBusyReads(static_cast<int>(a));
      else continue;
    } else if (!(words >> a) || a < 0 || a > 0xFFFFFFFFll) {
      continue;
    } else if (what == "bad") {
      chip.SetWorn(static_cast<uint32_t>(a));
    } else if (what == "failprog") {
      chip.FailProgram(static_cast<uint32_t>(a));
    } else if (what == "failerase") {
      chip.FailErase(static_cast<uint32_t>(a));
    } else {
      // A "flip" line from Faults() ends here, while "power cut" already fails the number check.
      continue;
    }
    applied++;
  }
  return applied;
}

}  // namespace hu::sim
