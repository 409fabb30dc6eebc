// Bitmaps: compatible (32-bit) and monochrome device-dependent bitmaps, DIB
// sections of 1 to 32 bits, and the DIB conversions in and out.
#include <string.h>

#include "gdi/gdi.h"

namespace hu::gdi {
namespace {

// A bitmap is bounded by the memory it takes, not by its sides: one pixel
// wide and 100000 high is 400 KB. The bound keeps every offset into it
// (x * bpp / 8 included) within an int.
constexpr uint64_t kMaxBytes = 256u << 20;

// The bytes of `height` rows of `width` pixels of `bpp` bits, each row
// aligned to `align` bytes; 0 for an empty size or one beyond kMaxBytes.
uint64_t ImageBytes(int64_t width, int64_t height, int bpp, int align) {
  if (width <= 0 || height <= 0) return 0;
  // Rounds the row's bits up to whole units of `align` bytes. For 17 pixels of 1 bit aligned to 2
  // bytes, (17 + 15) / 16 * 2 gives 4 bytes; for 3 pixels of 24 bits aligned to 4, (72 + 31) / 32
  // * 4 gives 12.
  const uint64_t row = (static_cast<uint64_t>(width) * bpp + align * 8 - 1) / (align * 8) * align;
  // The row is tested alone first, which keeps it small enough that the product with the height
  // cannot overflow 64 bits.
  if (row > kMaxBytes || row * static_cast<uint64_t>(height) > kMaxBytes) return 0;
  return row * static_cast<uint64_t>(height);
}

uint32_t RgbOfQuad(const RGBQUAD& q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; }

// An RGBQUAD holds blue first, so the low byte of 0xRRGGBB goes into its first field.
RGBQUAD QuadOf(uint32_t rgb) { return RGBQUAD{BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0}; }

// The colour table written out for DIBs of 8 bits or less that have none of
// their own: black and white for 1 bit, the 16 VGA colours, a 3-3-2 cube.
std::vector<uint32_t> DefaultTable(int bpp) {
  std::vector<uint32_t> t;
  if (bpp == 1) return {0x000000, 0xFFFFFF};
  if (bpp == 4)
    return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
            0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // The index is three bits of red, three of green and two of blue, each scaled to 0..255. Index
  // 0x25 has red 1, green 1 and blue 1, which gives 36, 36 and 85.
  for (uint32_t i = 0; i < 256; i++)
    t.push_back(((((i >> 5) & 7) * 255 / 7) << 16) | ((((i >> 2) & 7) * 255 / 7) << 8) | ((i & 3) * 255 / 3));
  return t;
}

}  // namespace

// Makes a zeroed bitmap without a handle; the caller registers it with AddObject. The result is
// null for an empty, negative or too large size. px.bits points into storage, so storage must not
// be resized afterwards.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp, bool mono) {
  // Device-dependent bitmaps have WORD-aligned rows.
  const uint64_t bytes = ImageBytes(width, height, bpp, 2);
  if (!bytes) return nullptr;
  auto b = std::make_shared<BitmapObj>();
  b->px.width = width;
  b->px.height = height;
  b->px.bpp = bpp;
  b->px.mono = mono;
  b->px.stride = StrideFor(width, bpp, 2);
  if (mono) b->px.table = {0x000000, 0xFFFFFF};
  b->storage.assign(static_cast<size_t>(bytes), 0);
  b->px.bits = b->storage.data();
  return b;
}

// Checks a DIB header and describes its pixels, colour table included, without seeing the image
// bits: the caller sets out->bits itself. Both outputs may be null and are written only on
// success. The header is taken on trust to be followed by its masks or table, so a caller with
// data of limited size has to check that first, as PackedDibHeaderBytes does.
bool DibFormat(const BITMAPINFO* bmi, UINT usage, const PaletteObj* pal, Pixels* out, size_t* image_bytes) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Widened before the sign is changed, because the negative of the lowest 32-bit height does not
  // fit an int.
  const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  const uint64_t bytes = ImageBytes(h.biWidth, rows, bpp, 4);
  if (!bytes) return false;
  Pixels p;
  p.width = h.biWidth;
  p.height = static_cast<int>(rows);
  p.bottom_up = h.biHeight > 0;
  p.bpp = bpp;
  p.stride = StrideFor(p.width, bpp, 4);
  const uint8_t* after = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return false;
    // A V4/V5 header holds the masks itself; a plain one is followed by them.
    const uint8_t* m = h.biSize >= 52 ? reinterpret_cast<const uint8_t*>(bmi) + 40 : after;
    memcpy(p.masks, m, sizeof(p.masks));
    if (!p.masks[0] || !p.masks[1] || !p.masks[2]) return false;
    // Masks that spell out the plain 0xRRGGBB layout are recorded as zeros.
    if (bpp == 32 && p.masks[0] == 0xFF0000 && p.masks[1] == 0xFF00 && p.masks[2] == 0xFF)
      memset(p.masks, 0, sizeof(p.masks));
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  if (bpp <= 8) {
    // Zero colours used means a full table, and a larger count is cut to what the depth can index:
    // at 8 bits 0 and 300 both give 256, while at 4 bits 10 stays 10.
    uint32_t n = h.biClrUsed ? std::min<uint32_t>(h.biClrUsed, 1u << bpp) : (1u << bpp);
    if (usage == DIB_PAL_COLORS) {
      const WORD* idx = reinterpret_cast<const WORD*>(after);
      for (uint32_t i = 0; i < n; i++) {
        // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette. Without a
        // palette, or with an index past its end, the entry becomes black.
        const PALETTEENTRY* e = pal && idx[i] < pal->entries.size() ? &pal->entries[idx[i]] : nullptr;
        p.table.push_back(e ? (uint32_t(e->peRed) << 16) | (uint32_t(e->peGreen) << 8) | e->peBlue : 0);
      }
    } else {
      const RGBQUAD* q = reinterpret_cast<const RGBQUAD*>(after);
      for (uint32_t i = 0; i < n; i++) p.table.push_back(RgbOfQuad(q[i]));
    }
  }
  if (out) *out = std::move(p);
  if (image_bytes) *image_bytes = static_cast<size_t>(bytes);
  return true;
}

// The bitmap owns zeroed storage for its bits and a copy of the colour table, so the caller's
// header is no longer needed afterwards. The dib mark is what lets SetDIBColorTable change the
// table.
std::shared_ptr<BitmapObj> NewDib(const BITMAPINFO* bmi, UINT usage, const PaletteObj* pal) {
  Pixels fmt;
  size_t bytes = 0;
  if (!DibFormat(bmi, usage, pal, &fmt, &bytes) || bytes > kMaxBytes) return nullptr;
  auto b = std::make_shared<BitmapObj>();
  b->px = std::move(fmt);
  b->storage.assign(bytes, 0);
  b->px.bits = b->storage.data();
  b->dib = true;
  return b;
}

// Gives the bytes taken by the header with its masks or colour table, or 0 when they do not fit in
// `size` or the format is refused. A 40-byte header of 8 bits with no colour count needs 40 + 256
// * 4 = 1064 bytes.
size_t PackedDibHeaderBytes(const void* data, size_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER h;
  // Copied out because the data need not be aligned for the header's fields.
  memcpy(&h, data, sizeof(h));
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biBitCount > 32) return 0;
  size_t extra = 0;
  if (h.biBitCount <= 8) {
    uint32_t full = 1u << h.biBitCount;
    extra = (h.biClrUsed ? std::min<uint32_t>(h.biClrUsed, full) : full) * sizeof(RGBQUAD);
  } else if (h.biCompression == BI_BITFIELDS && h.biSize < 52) {
    extra = 3 * sizeof(DWORD);  // a header too short to hold the masks is followed by them (DibFormat)
  }
  // This has to come before DibFormat, which reads the table or masks without knowing where the
  // data ends.
  if (h.biSize + extra > size) return 0;
  if (!DibFormat(static_cast<const BITMAPINFO*>(data), DIB_RGB_COLORS, nullptr, nullptr, nullptr)) return 0;
  return h.biSize + extra;
}

HBITMAP CreateBitmapFromDib(const BITMAPINFO* bmi, const void* bits, size_t bits_size) {
  Pixels src;
  size_t need = 0;
  if (!DibFormat(bmi, DIB_RGB_COLORS, nullptr, &src, &need) || bits_size < need) return NULL;
  // The cast only fits the bits into Pixels, which holds a writable pointer; they are read and not
  // written here.
  src.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
  auto b = NewBitmap(src.width, src.height, 32, false);
  if (!b) return NULL;
  for (int y = 0; y < src.height; y++)
    for (int x = 0; x < src.width; x++) b->px.Set(x, y, src.Get(x, y));
  return static_cast<HBITMAP>(AddObject(b));
}

}  // namespace hu::gdi

using namespace hu::gdi;

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  // The lock is recursive because the empty-size case below calls CreateBitmap, which takes it
  // again.
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  Pixels* t = dc->Target();
  // Only the kind of bitmap comes from the DC: monochrome if its target is, otherwise 32 bits. A
  // DC without a target counts as colour.
  bool mono = t && t->mono;
  // Win32 gives the stock 1x1 monochrome bitmap for an empty size.
  if (cx == 0 || cy == 0) return CreateBitmap(1, 1, 1, 1, NULL);
  auto b = NewBitmap(cx, cy, mono ? 1 : 32, mono);
  if (!b) {
    // NewBitmap gives no reason for a refusal. Zero sizes are gone by now, so a size that is not
    // negative was refused for exceeding the byte limit.
    SetLastError(cx < 0 || cy < 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  return static_cast<HBITMAP>(AddObject(b));
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, CONST VOID* lpBits) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (nPlanes != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  bool mono = nBitCount == 1;
  // Depths other than 1 are stored as 32 bits, so 16-bit and 24-bit input is converted below.
  auto b = NewBitmap(nWidth, nHeight, mono ? 1 : 32, mono);
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  if (lpBits) {
    if (mono || nBitCount == 32) {
      // The input has the same layout as the storage, WORD-aligned rows included, and must be as
      // long: a 10 by 4 monochrome bitmap takes 2 * 4 = 8 bytes.
      memcpy(b->px.bits, lpBits, b->storage.size());
    } else if (nBitCount == 16 || nBitCount == 24) {
      // Rows of the given depth, WORD-aligned, top-down.
      Pixels src;
      src.width = nWidth;
      src.height = nHeight;
      src.bpp = static_cast<int>(nBitCount);
      src.stride = StrideFor(nWidth, src.bpp, 2);
      src.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(lpBits));
      if (src.bpp == 16) src.masks[0] = 0xF800, src.masks[1] = 0x07E0, src.masks[2] = 0x001F;
      for (int y = 0; y < nHeight; y++)
        for (int x = 0; x < nWidth; x++) b->px.Set(x, y, src.Get(x, y));
    }
  }
  return static_cast<HBITMAP>(AddObject(b));
}

HBITMAP CreateBitmapIndirect(CONST BITMAP* pbm) {
  if (!pbm) return NULL;
  // bmWidthBytes is not passed on: the rows are taken to be WORD-aligned whatever it says.
  return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP CreateDIBSection(HDC hdc, CONST BITMAPINFO* pbmi, UINT usage, VOID** ppvBits, HANDLE hSection,
                         DWORD offset) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Cleared before the first check, so that the caller finds null after a failure.
  if (ppvBits) *ppvBits = nullptr;
  auto dc = hdc ? FindDc(hdc) : nullptr;
  if (hSection) {
    SetLastError(ERROR_NOT_SUPPORTED);  // file-mapping backed DIBs are not used here
    return NULL;
  }
  // The DC serves only to supply the palette for DIB_PAL_COLORS; without one, such a table comes
  // out black.
  auto b = NewDib(pbmi, usage, dc ? dc->st.palette.get() : nullptr);
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  // The pointer leads straight into the bitmap's storage and is good only as long as the bitmap
  // exists.
  if (ppvBits) *ppvBits = b->px.bits;
  return static_cast<HBITMAP>(AddObject(b));
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, CONST VOID* lpBits, CONST BITMAPINFO* lpbmi,
              UINT ColorUse) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto b = FindBitmap(hbm);
  auto dc = hdc ? FindDc(hdc) : nullptr;
  Pixels src;
  if (!b || !lpBits || !DibFormat(lpbmi, ColorUse, dc ? dc->st.palette.get() : nullptr, &src, nullptr)) return 0;
  src.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(lpBits));
  // Scan lines count from the DIB's first stored row; the bits hold only
  // lines start .. start + cLines - 1.
  int lines = 0;
  for (UINT i = 0; i < cLines && start + i < static_cast<UINT>(src.height); i++, lines++) {
    int stored = static_cast<int>(start + i);
    int y = src.bottom_up ? src.height - 1 - stored : stored;
    // A line below the bitmap's last row is skipped but still counted in the result.
    if (y >= b->px.height) continue;
    // Indexed by i and not by the stored line, since the caller's bits begin at line `start`.
    const uint8_t* row = src.bits + static_cast<size_t>(i) * src.stride;
    // A view of just this row, marked top-down, so that row 0 of it is the wanted line whatever
    // the DIB's own order.
    Pixels line = src;
    line.bits = const_cast<uint8_t*>(row);
    line.height = 1;
    line.bottom_up = false;
    for (int x = 0; x < std::min(src.width, b->px.width); x++) b->px.Set(x, y, line.Get(x, 0));
  }
  return lines;
}

HBITMAP CreateDIBitmap(HDC hdc, CONST BITMAPINFOHEADER* pbmih, DWORD flInit, CONST VOID* pjBits,
                       CONST BITMAPINFO* pbmi, UINT iUsage) {
  if (!pbmih) return NULL;
  // pbmih gives only the size, where a height of -20 makes a bitmap 20 high. The depth follows the
  // DC, and pbmi describes the bits to convert.
  HBITMAP hbm = CreateCompatibleBitmap(hdc, pbmih->biWidth, pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight);
  if (hbm && (flInit & CBM_INIT) && pjBits && pbmi)
    SetDIBits(hdc, hbm, 0, static_cast<UINT>(pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight), pjBits, pbmi,
              iUsage);
  return hbm;
}

// Works in three ways. A bit count of 0 asks for a description of the bitmap in the header. A null
// lpvBits fills in the colour table and image size and returns the height. Otherwise the asked
// lines are converted to the header's format and their number is returned.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto b = FindBitmap(hbm);
  if (!b || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  if (h.biBitCount == 0) {
    // Describe the bitmap.
    h.biWidth = b->px.width;
    h.biHeight = b->px.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->px.bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(StrideFor(b->px.width, b->px.bpp, 4) * b->px.height);
    h.biClrUsed = 0;
    return b->px.height;
  }
  // A size left at zero is filled in from the bitmap, in the caller's header too.
  if (h.biWidth <= 0) h.biWidth = b->px.width;
  if (h.biHeight == 0) h.biHeight = b->px.height;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return 0;
  int bpp = h.biBitCount;
  if (bpp <= 8) {
    // The output's colour table: the bitmap's own when the depth matches.
    std::vector<uint32_t> table = (b->px.bpp == bpp && !b->px.table.empty()) ? b->px.table : DefaultTable(bpp);
    table.resize(1u << bpp, 0);
    // Zero stands for a full table, so DibFormat below reads back all the entries written here.
    // The caller's header needs room for 1 << bpp of them, which is 256 at 8 bits.
    h.biClrUsed = 0;
    for (size_t i = 0; i < table.size(); i++) lpbmi->bmiColors[i] = QuadOf(table[i]);
  }
  Pixels out;
  if (!DibFormat(lpbmi, DIB_RGB_COLORS, nullptr, &out, nullptr)) return 0;
  h.biSizeImage = static_cast<DWORD>(out.stride * out.height);
  if (!lpvBits) return out.height;
  int lines = 0;
  for (UINT i = 0; i < cLines && start + i < static_cast<UINT>(out.height); i++, lines++) {
    int stored = static_cast<int>(start + i);
    int y = out.bottom_up ? out.height - 1 - stored : stored;
    Pixels line = out;
    line.bits = static_cast<uint8_t*>(lpvBits) + static_cast<size_t>(i) * out.stride;
    line.height = 1;
    line.bottom_up = false;
    // Cleared before the row check, so lines below the bitmap, pixels to its right and the row's
    // padding come out as zeros.
    memset(line.bits, 0, static_cast<size_t>(out.stride));
    if (y >= b->px.height) continue;
    for (int x = 0; x < std::min(out.width, b->px.width); x++) line.Set(x, 0, b->px.Get(x, y));
  }
  return lines;
}

UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc || !dc->st.bitmap || !prgbq) return 0;
  const auto& t = dc->st.bitmap->px.table;
  UINT n = 0;
  // Stops at the end of the table: asking for 10 entries from entry 10 of a table of 16 gives 6.
  for (; n < cEntries && iStart + n < t.size(); n++) prgbq[n] = QuadOf(t[iStart + n]);
  return n;
}

UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, CONST RGBQUAD* prgbq) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  // Unlike reading, changing the table needs a bitmap made by NewDib. Entries are replaced but the
  // table never grows.
  if (!dc || !dc->st.bitmap || !dc->st.bitmap->dib || !prgbq) return 0;
  auto& t = dc->st.bitmap->px.table;
  UINT n = 0;
  for (; n < cEntries && iStart + n < t.size(); n++) t[iStart + n] = RgbOfQuad(prgbq[n]);
  return n;
}
