/*
 * Builds tagged loader, MBOOT, logo and OS images, and reads them back from a simulated NAND chip
 * to tell which ones are whole. The builders fill an image with bytes derived from its label,
 * write any header words, and tag it last because the tag's checksum covers everything else. Boot
 * gathers each image's bytes from raw pages and passes them to ImageLabel, which checks the tag
 * again and gives back the label, "broken" or "none". Both directions share one tag layout and one
 * CRC, so they must change together.
 */
#include "sim/nand/boot_images.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>

namespace hu::sim {
namespace {

constexpr char kMagic[6] = {'H', 'U', 'I', 'M', 'G', 0};
// Tag layout: magic at 0, kind at 6, label at 8 to 23, length at 24, CRC at 28.
constexpr size_t kTagSize = 32;
constexpr size_t kNb0TagOffset = 0x10;
constexpr uint32_t kNb0Header = 0x100;
constexpr uint32_t kLogoBytes = 1152000;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Without the cast, a top byte of 0x80 or more would be shifted into the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Fills an image with bytes that depend on its label, then tags it.
void Fill(std::vector<uint8_t>* d, size_t from, size_t to, const std::string& label) {
  // The low bit is forced on because a zero seed would stay zero through every xorshift step.
  uint32_t x = Crc32(reinterpret_cast<const uint8_t*>(label.data()), label.size()) | 1;
  for (size_t i = from; i < to; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    (*d)[i] = static_cast<uint8_t>(x);
  }
}

// The tag at `at` in an image of `length` bytes starting at `image`.
void Tag(uint8_t* image, size_t length, size_t at, ImageKind kind, const std::string& label) {
  uint8_t* t = image + at;
  memset(t, 0, kTagSize);
  memcpy(t, kMagic, sizeof(kMagic));
  t[6] = static_cast<uint8_t>(kind);
  // A label is cut at 16 bytes and then has no terminator, so ImageLabel reads it back with
  // strnlen.
  memcpy(t + 8, label.data(), label.size() < 16 ? label.size() : 16);
  Put32(t + 24, static_cast<uint32_t>(length));
  Put32(t + 28, Crc32(image, length));  // computed with the CRC field zero
}

// At 0x10 the 32-byte tag ends at 0x2F, clear of the header offset that MakeNb0 stores at 0x48.
size_t TagOffset(ImageKind kind) {
  return kind == ImageKind::kMboot || kind == ImageKind::kOs ? kNb0TagOffset : 0;
}

// Block marks are read only on a block's first page, so a start inside a block takes the rest of
// it unchecked. A block is skipped if spare byte 5 is not 0xFF or bit 0 of spare byte 4 is set.
std::vector<uint8_t> Blocks(const NandChip& chip, uint32_t first_page, size_t bytes) {
  const NandGeometry& g = chip.geometry();
  std::vector<uint8_t> out;
  std::vector<uint8_t> raw(g.raw_page());
  uint32_t p = first_page;
  while (out.size() < bytes && p < g.pages()) {
    if (p % g.pages_per_block == 0) {
      chip.ReadRaw(p, raw.data());
      const bool bad = raw[g.page_size + 5] != 0xFF;
      const bool reserved = !(raw[g.page_size + 4] & 1);
      if (bad || !reserved) {
        p += g.pages_per_block;
        continue;
      }
    }
    chip.ReadRaw(p, raw.data());
    out.insert(out.end(), raw.begin(), raw.begin() + g.page_size);
    p++;
  }
  // Cuts the surplus of the last page, or pads with 0xFF when the chip ended first.
  out.resize(bytes, 0xFF);
  return out;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t n) {
  // zlib's: the boot checks whole logos at every power cut of the
  // updaters' tests.
  uLong c = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    // zlib takes a uInt length, which can be narrower than size_t, so the CRC is carried across
    // pieces.
    const uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    c = crc32(c, data, chunk);
    data += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(c);
}

// Only the last 512 bytes are tagged; the 4096 before them stay zero.
std::vector<uint8_t> MakeLoaderFile(const std::string& label) {
  std::vector<uint8_t> d(4096 + 512, 0);
  Fill(&d, 4096, d.size(), label);
  Tag(d.data() + 4096, 512, 0, ImageKind::kLoader, label);
  return d;
}

std::vector<uint8_t> MakeNb0(ImageKind kind, const std::string& label, uint32_t length, uint32_t first_address) {
  // The smallest length, 0x110, just holds the address words at 0x108 and 0x10C.
  if (length < kNb0Header + 16) length = kNb0Header + 16;
  std::vector<uint8_t> d(length);
  Fill(&d, 0, d.size(), label);
  Put32(&d[0x48], kNb0Header);
  Put32(&d[kNb0Header + 8], first_address);
  Put32(&d[kNb0Header + 12], first_address + length);
  Tag(d.data(), length, kNb0TagOffset, kind, label);
  return d;
}

std::vector<uint8_t> MakeLogo(const std::string& label) {
  std::vector<uint8_t> d(kLogoBytes);
  Fill(&d, 0, d.size(), label);
  Tag(d.data(), d.size(), 0, ImageKind::kLogo, label);
  return d;
}

std::string ImageLabel(ImageKind kind, const std::vector<uint8_t>& image) {
  const size_t at = TagOffset(kind);
  if (image.size() < at + kTagSize) return "broken";
  const uint8_t* t = image.data() + at;
  if (memcmp(t, kMagic, sizeof(kMagic)) != 0) {
    // Part of a magic is a torn image; no magic at all is no tagged image.
    for (size_t i = 0; i < kTagSize; i++)
      if (t[i] != 0xFF) return memcmp(t, kMagic, 2) == 0 ? "broken" : "none";
    return "none";
  }
  const uint32_t length = Get32(t + 24);
  // These bounds keep the copy inside the image and the CRC field inside the copy.
  if (t[6] != static_cast<uint8_t>(kind) || length > image.size() || length < at + kTagSize) return "broken";
  std::vector<uint8_t> copy(image.begin(), image.begin() + length);
  memset(copy.data() + at + 28, 0, 4);
  if (Crc32(copy.data(), length) != Get32(t + 28)) return "broken";
  return std::string(reinterpret_cast<const char*>(t + 8), strnlen(reinterpret_cast<const char*>(t + 8), 16));
}

BootReport Boot(const NandChip& chip) {
  const NandGeometry& g = chip.geometry();
  const uint32_t block = g.page_size * g.pages_per_block;
  BootReport r;
  std::vector<uint8_t> b0(block);
  std::vector<uint8_t> raw(g.raw_page());
  for (uint32_t p = 0; p < g.pages_per_block; p++) {
    chip.ReadRaw(p, raw.data());
    memcpy(&b0[p * g.page_size], raw.data(), g.page_size);
  }
  r.loader = ImageLabel(ImageKind::kLoader, std::vector<uint8_t>(b0.begin(), b0.begin() + 512));
  const uint32_t launch = Get32(&b0[540]), start = Get32(&b0[544]), length = Get32(&b0[548]);
  r.reserved_mb = Get32(&b0[552]);

  // MBOOT: its length from its own header in block 0.
  std::vector<uint8_t> mboot(b0.begin() + 2048, b0.end());
  const uint32_t header = Get32(&mboot[0x48]);
  uint32_t mboot_len = 0;
  // The 64-bit sum matters on an erased block: 0xFFFFFFFF + 16 would wrap to 15 and pass the test.
  if (static_cast<uint64_t>(header) + 16 <= mboot.size()) mboot_len = Get32(&mboot[header + 12]) - Get32(&mboot[header + 8]);
  const uint32_t logo_start = g.large() ? 0x60000 : 0x48000;
  // An end address below the first wraps to a huge length and is caught here too.
  if (mboot_len == 0 || mboot_len > logo_start - 2048) {
    r.mboot = ImageLabel(ImageKind::kMboot, mboot);  // none, or broken
  } else {
    if (mboot_len > mboot.size()) {
      // Block 0 is read without looking at its marks; only the remainder goes through Blocks, from
      // block 1 on.
      std::vector<uint8_t> rest = Blocks(chip, g.pages_per_block, mboot_len - mboot.size());
      mboot.insert(mboot.end(), rest.begin(), rest.end());
    }
    mboot.resize(mboot_len);
    r.mboot = ImageLabel(ImageKind::kMboot, mboot);
  }
  r.logo = ImageLabel(ImageKind::kLogo, Blocks(chip, logo_start / g.page_size, kLogoBytes));

  const uint32_t os_start = g.large() ? 0x220000 : 0x200000;
  // 0xFFFFFFFF is what an erased argument word reads as.
  if (length == 0 || length == 0xFFFFFFFFu || length > g.file_size()) {
    r.os = "none";
    return r;
  }
  std::vector<uint8_t> os = Blocks(chip, os_start / g.page_size, length);
  r.os = ImageLabel(ImageKind::kOs, os);
  const uint32_t h = Get32(&os[0x48]);
  if (static_cast<uint64_t>(h) + 16 <= os.size()) {
    const uint32_t first = Get32(&os[h + 8]), last = Get32(&os[h + 12]);
    // For an OS made with first address 0x1000 and length 0x2000, launch and start must be 0x1000
    // and length 0x3000 - 0x1000.
    r.args_fit = launch == first && start == first && length == last - first;
  }
  return r;
}

std::string BootReport::Text() const {
  return "loader " + loader + "\nmboot " + mboot + "\nlogo " + logo + "\nos " + os +
         "\nboot arguments " + (args_fit ? "fit the OS" : "do not fit the OS") + "\nreserved " +
         std::to_string(reserved_mb) + " MB\n";
}

}  // namespace hu::sim
