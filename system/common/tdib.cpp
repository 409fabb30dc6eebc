// TDib storage: the packed block, BMP files, palettes, device-bitmap
// conversions and colour-reduction tables.
#include "tdib.h"

#include <string.h>

namespace {

constexpr WORD kBmpType = 0x4D42;  // "BM"
constexpr DWORD kFileHeaderSize = sizeof(BITMAPFILEHEADER);
// With this limit, width times depth is at most 65535 * 32 = 2097120, so LineSizeOf stays within a
// DWORD.
constexpr LONG kMaxSide = 65535;

bool IsBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Gives 2, 16 or 256 entries for 1, 4 or 8 bits and none above that. The header's biClrUsed is not
// consulted: the table is taken to have its full length.
DWORD ColorsOf(int bits) { return bits <= 8 ? 1u << bits : 0; }

// Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, rounded up to 256,
// which makes 32 bytes.
DWORD LineSizeOf(LONG width, int bits) {
  return ((static_cast<DWORD>(width) * static_cast<DWORD>(bits) + 31) & ~31u) / 8;
}

// The header of a block of `size` bytes when it describes an image this
// class can hold: uncompressed, bottom-up, a known depth, with its colour
// table and rows inside the block. A damaged file must fail here rather
// than send a later read or write past the block.
bool CheckBlock(const void* block, SIZE_T size, BITMAPINFOHEADER* out) {
  if (!block || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  memcpy(&h, block, sizeof(h));
  // biSize may exceed the basic header, as in the longer header variants, and the colour table
  // starts after it, so it must lie within the block.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return false;
  if (h.biPlanes != 1 || !IsBitCount(h.biBitCount) || h.biCompression != BI_RGB) return false;
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight <= 0 || h.biHeight > kMaxSide) return false;
  // The sum is made in 64 bits because line size times height can exceed 32 bits at the largest
  // sides, and a wrapped total would pass the size test.
  uint64_t need = static_cast<uint64_t>(h.biSize) + ColorsOf(h.biBitCount) * 4ull +
                  static_cast<uint64_t>(LineSizeOf(h.biWidth, h.biBitCount)) * static_cast<uint64_t>(h.biHeight);
  if (need > size || need > 0xFFFFFFFFull) return false;
  // Uncompressed files may leave biSizeImage at 0, so the returned header gets the computed value;
  // the block itself is not changed.
  h.biSizeImage = LineSizeOf(h.biWidth, h.biBitCount) * static_cast<DWORD>(h.biHeight);
  *out = h;
  return true;
}

// A LOGPALETTE of `count` entries in a temporary block; the caller frees it.
LOGPALETTE* NewLogPalette(UINT count) {
  auto* lp = static_cast<LOGPALETTE*>(LocalAlloc(LPTR, sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY)));
  if (lp) {
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
  }
  return lp;
}

}  // namespace

TDib::TDib() : m_hDib(NULL), m_hPal(NULL), m_pMask(NULL), m_bih() {}

// The default constructor runs first because Copy tests and frees the members, which must already
// be NULL.
TDib::TDib(const TDib& src) : TDib() { Copy(src); }

TDib::~TDib() { Free(); }

TDib& TDib::operator=(const TDib& src) {
  Copy(src);
  return *this;
}

// ---- Storage --------------------------------------------------------------------

void TDib::Free() {
  // The members go back to zero or NULL along with their resources, so Free can run again on an
  // empty object, as it does when Load or FromDDB starts on one.
  memset(&m_bih, 0, sizeof(m_bih));
  if (m_hPal) DeleteObject(m_hPal);
  m_hPal = NULL;
  if (m_hDib) LocalFree(m_hDib);
  m_hDib = NULL;
  delete m_pMask;
  m_pMask = NULL;
}

// Takes ownership of a block that has already passed CheckBlock. The old image must be freed
// beforehand, since m_hDib is simply overwritten, and the header must be read before CreatePal,
// which depends on it.
void TDib::TakeBlock(HLOCAL hDib) {
  m_hDib = hDib;
  CheckBlock(hDib, LocalSize(hDib), &m_bih);
  CreatePal();
}

int TDib::Copy(const TDib& src) {
  if (!src.m_hDib) return FALSE;
  if (&src == this) return TRUE;
  DWORD real = src.GetRealSize();
  // A block of the same size is reused. Equal size does not mean equal width, depth or colours, so
  // the header and palette are still rebuilt from the copied data.
  if (m_hDib && GetRealSize() == real) {
    memcpy(m_hDib, src.m_hDib, real);
    CheckBlock(m_hDib, LocalSize(m_hDib), &m_bih);
    CreatePal();
    return TRUE;
  }
  // The old image goes before the new block is allocated, so running out of memory leaves this
  // object empty.
  Free();
  HLOCAL hDib = LocalAlloc(LPTR, real);
  if (!hDib) return FALSE;
  memcpy(hDib, src.m_hDib, real);
  return Attach(hDib);
}

// The current image is freed even if the new block is refused. On FALSE the block is neither
// stored nor freed and stays with the caller.
int TDib::Attach(HLOCAL hDib) {
  Free();
  BITMAPINFOHEADER h;
  if (!WT_CHECK(hDib && CheckBlock(hDib, LocalSize(hDib), &h), g_szTDibFileName)) return FALSE;
  TakeBlock(hDib);
  return TRUE;
}

// The block now belongs to the caller, who releases it with LocalFree; the palette made from its
// colour table is deleted here.
HLOCAL TDib::Detach() {
  HLOCAL hDib = m_hDib;
  m_hDib = NULL;
  if (m_hPal) DeleteObject(m_hPal);
  m_hPal = NULL;
  return hDib;
}

HLOCAL TDib::AllocDib(int width, int height, int bitCount) {
  if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide || !IsBitCount(bitCount)) return NULL;
  DWORD image = LineSizeOf(width, bitCount) * static_cast<DWORD>(height);
  // LPTR gives zeroed, fixed memory, so the handle can be used as a pointer and the colour table
  // starts out black. A 10 x 2 image at 8 bits takes 40 + 1024 + 24 = 1088 bytes.
  HLOCAL hDib = LocalAlloc(LPTR, sizeof(BITMAPINFOHEADER) + ColorsOf(bitCount) * 4 + image);
  if (!hDib) return NULL;
  auto* h = static_cast<BITMAPINFOHEADER*>(hDib);
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(bitCount);
  h->biCompression = BI_RGB;
  return hDib;
}

int TDib::Create(int width, int height, int bitCount, LPCVOID pBits) {
  Free();
  HDC hScreen = GetDC(NULL);
  HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, width, height);
  ReleaseDC(NULL, hScreen);
  if (!hBitmap) return FALSE;
  int ok = FromDDB(hBitmap, bitCount);
  DeleteObject(hBitmap);
  // pBits must supply GetImageSize() bytes laid out like the block's own rows: bottom row first,
  // each padded to 4 bytes.
  if (ok && pBits) memcpy(GetBits(), pBits, GetImageSize());
  return ok;
}

// ---- Files -------------------------------------------------------------------------

int TDib::Load(HANDLE hFile) {
  Free();
  BITMAPFILEHEADER fh;
  if (wfread(&fh, kFileHeaderSize, hFile) != kFileHeaderSize || fh.bfType != kBmpType) return FALSE;
  DWORD size = wfsize(hFile);
  if (size <= kFileHeaderSize) return FALSE;
  // The length comes from the size of the whole file, so the handle must stand at the start of the
  // file when Load is called.
  DWORD length = size - kFileHeaderSize;
  HLOCAL hDib = LocalAlloc(LPTR, length);
  if (!hDib) return FALSE;
  BITMAPINFOHEADER h;
  if (wfread(hDib, length, hFile) != length) {
    LocalFree(hDib);
    return FALSE;
  }
  // The rows must start where the file says, right after the colour table.
  if (!CheckBlock(hDib, length, &h) || fh.bfOffBits != kFileHeaderSize + h.biSize + ColorsOf(h.biBitCount) * 4) {
    OutputDebugString(TEXT("[Exception Fired !!] TDib::Load() !! \n"));
    LocalFree(hDib);
    return FALSE;
  }
  TakeBlock(hDib);
  return TRUE;
}

int TDib::Load(LPCWSTR pszPath) {
  HANDLE hFile = wfopen(pszPath, GENERIC_READ, OPEN_EXISTING, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  int ok = Load(hFile);
  CloseHandle(hFile);
  return ok;
}

int TDib::Save(HANDLE hFile) {
  if (!WT_CHECK(m_hDib, g_szTDibFileName)) return FALSE;
  BITMAPFILEHEADER fh = {};
  fh.bfType = kBmpType;
  // The size of what is written, so that the file describes itself.
  fh.bfSize = GetRealSize() + kFileHeaderSize;
  fh.bfOffBits = m_bih.biSize + kFileHeaderSize + GetPalSize();
  if (wfwrite(&fh, kFileHeaderSize, hFile) != kFileHeaderSize) return FALSE;
  return wfwrite(m_hDib, GetRealSize(), hFile) == GetRealSize();
}

int TDib::Save(LPCWSTR pszPath) {
  // CREATE_ALWAYS empties an existing file at once, before Save(HANDLE) checks that there is an
  // image to write.
  HANDLE hFile = wfopen(pszPath, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0, FILE_SHARE_READ);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  int ok = Save(hFile);
  CloseHandle(hFile);
  return ok;
}

// ---- Accessors ---------------------------------------------------------------------

int TDib::GetColorNum() const { return m_hDib ? static_cast<int>(ColorsOf(m_bih.biBitCount)) : 0; }

LPBYTE TDib::GetPalData() const {
  if (!m_hDib || GetColorNum() == 0) return NULL;
  return static_cast<LPBYTE>(m_hDib) + m_bih.biSize;
}

LPBYTE TDib::GetBits() const {
  if (!m_hDib) return NULL;
  return static_cast<LPBYTE>(m_hDib) + m_bih.biSize + GetPalSize();
}

// LocalSize may report more than was asked for, so this is the size of the allocation rather than
// of the image.
DWORD TDib::GetSize() const { return m_hDib ? static_cast<DWORD>(LocalSize(m_hDib)) : 0; }

int TDib::GetLineSize() const { return static_cast<int>(LineSizeOf(m_bih.biWidth, m_bih.biBitCount)); }

// ---- Palettes and conversions ---------------------------------------------------------

int TDib::CreatePal() {
  if (m_hPal) DeleteObject(m_hPal);
  m_hPal = NULL;
  int colors = GetColorNum();
  // Images above 8 bits have no colour table, so FALSE here is a normal outcome, and TakeBlock
  // ignores it.
  if (colors == 0) return FALSE;
  LOGPALETTE* lp = NewLogPalette(static_cast<UINT>(colors));
  if (!lp) return FALSE;
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(GetPalData());
  for (int i = 0; i < colors; i++) {
    // RGBQUAD stores blue first and PALETTEENTRY red first, so the entries are copied field by
    // field.
    lp->palPalEntry[i].peRed = table[i].rgbRed;
    lp->palPalEntry[i].peGreen = table[i].rgbGreen;
    lp->palPalEntry[i].peBlue = table[i].rgbBlue;
    lp->palPalEntry[i].peFlags = 0;
  }
  m_hPal = CreatePalette(lp);
  LocalFree(lp);
  return m_hPal != NULL;
}

HPALETTE TDib::CreateDDBPal(HBITMAP hBitmap) {
  BITMAP bm = {};
  // Only bitmaps of up to 8 bits per pixel depend on a palette; a 16-bit one gives NULL and
  // FromDDB falls back to the default palette.
  if (!GetObject(hBitmap, sizeof(bm), &bm) || bm.bmPlanes * bm.bmBitsPixel > 8) return NULL;
  PALETTEENTRY entries[256] = {};
  HDC hScreen = GetDC(NULL);
  UINT count = GetSystemPaletteEntries(hScreen, 0, 256, entries);
  ReleaseDC(NULL, hScreen);
  if (count == 0) return NULL;
  LOGPALETTE* lp = NewLogPalette(count);
  if (!lp) return NULL;
  memcpy(lp->palPalEntry, entries, count * sizeof(PALETTEENTRY));
  HPALETTE hPal = CreatePalette(lp);
  LocalFree(lp);
  return hPal;
}

HBITMAP TDib::ToDDB() {
  if (!WT_CHECK(m_hDib, g_szTDibFileName)) return NULL;
  HDC hScreen = GetDC(NULL);
  HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, Width(), Height());
  if (hBitmap) {
    HPALETTE hOldPal = SelectOwnPalette(hScreen);
    HDC hMem = CreateCompatibleDC(hScreen);
    HGDIOBJ hOld = SelectObject(hMem, hBitmap);
    BitBlt(hMem, 0, 0, 0, 0, 0, 0, SRCCOPY);
    SelectObject(hMem, hOld);
    DeleteDC(hMem);
    if (hOldPal) SelectPalette(hScreen, hOldPal, FALSE);
  }
  ReleaseDC(NULL, hScreen);
  return hBitmap;
}

int TDib::FromDDB(HBITMAP hBitmap, int bitCount) {
  Free();
  BITMAP bm = {};
  if (!GetObject(hBitmap, sizeof(bm), &bm)) return FALSE;
  // A bitCount of 0 keeps the bitmap's own depth, for example 1 plane * 16 bits = 16.
  int bits = bitCount ? bitCount : bm.bmPlanes * bm.bmBitsPixel;
  HLOCAL hDib = AllocDib(bm.bmWidth, bm.bmHeight, bits);
  if (!hDib) return FALSE;

  HPALETTE hPal = CreateDDBPal(hBitmap);
  bool ownPal = hPal != NULL;
  if (!hPal) hPal = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  HDC hScreen = GetDC(NULL);
  // GetDIBits translates palette indexes through the palette selected in the device context, so
  // this must happen before the call.
  HPALETTE hOldPal = SelectPalette(hScreen, hPal, FALSE);
  RealizePalette(hScreen);
  auto* info = static_cast<BITMAPINFO*>(hDib);
  LPBYTE pBits = static_cast<LPBYTE>(hDib) + sizeof(BITMAPINFOHEADER) + ColorsOf(bits) * 4;
  // GetDIBits fills the colour table and the rows at the asked depth.
  int lines = GetDIBits(hScreen, hBitmap, 0, static_cast<UINT>(bm.bmHeight), pBits, info, DIB_RGB_COLORS);
  SelectPalette(hScreen, hOldPal, FALSE);
  ReleaseDC(NULL, hScreen);
  // The palette is deleted only after it has been deselected, and only if it was made here; the
  // stock palette is not ours to delete.
  if (ownPal) DeleteObject(hPal);

  // Zero means a full colour table, which matches the size ColorsOf gave when the block was laid
  // out.
  info->bmiHeader.biClrUsed = 0;
  BITMAPINFOHEADER h;
  if (lines != bm.bmHeight || !CheckBlock(hDib, LocalSize(hDib), &h)) {
    LocalFree(hDib);
    return FALSE;
  }
  TakeBlock(hDib);
  return TRUE;
}

int TDib::ConvertBitCount(int bitCount) {
  if (m_hDib && GetBitCount() == bitCount) return TRUE;
  HBITMAP hBitmap = ToDDB();
  if (!hBitmap) return FALSE;
  // FromDDB frees the current image before it builds the new one, so a failure there leaves the
  // object empty.
  int ok = FromDDB(hBitmap, bitCount);
  DeleteObject(hBitmap);
  return ok;
}

// Returns the palette that was selected before, for the caller to select again, or NULL when the
// image has no palette and the context was not touched.
HPALETTE TDib::SelectOwnPalette(HDC hdc) const {
  if (!m_hPal) return NULL;
  HPALETTE hOld = SelectPalette(hdc, m_hPal, TRUE);
  RealizePalette(hdc);
  return hOld;
}

// ---- Colour reduction ---------------------------------------------------------------------

int TDib::MakeupDitherTable16(WORD* pTable, int bits) {
  // bits is the total for three channels, and the division by 3 drops the remainder: 9, 10 and 11
  // all give step 4, which turns a channel value of 23 into 20. At 15 the step is 1 and the
  // channels keep their values.
  if (bits < 9 || bits > 15) return FALSE;
  const DWORD step = 32u >> (bits / 3);  // 32 / 2^(bits / 3)
  for (DWORD i = 0; i < 65536; i++) {
    DWORD r = (i >> 10) & 31, g = (i >> 5) & 31, b = i & 31;
    pTable[i] = static_cast<WORD>((step * (r / step)) << 10 | (step * (g / step)) << 5 | step * (b / step));
  }
  return TRUE;
}

int TDib::MakeupDitherTable24(DWORD* pTable, int bits) {
  // At 12 bits each channel keeps 4, so the step is 16 and 200 becomes 16 * 12 = 192. pTable must
  // hold 16777216 entries, one for each 24-bit colour.
  if (bits < 9 || bits > 21) return FALSE;
  const DWORD step = 256u >> (bits / 3);  // 256 / 2^(bits / 3)
  for (DWORD i = 0; i < 16777216; i++) {
    DWORD r = (i >> 16) & 255, g = (i >> 8) & 255, b = i & 255;
    pTable[i] = (step * (r / step)) << 16 | (step * (g / step)) << 8 | step * (b / step);
  }
  return TRUE;
}

// The entry type follows the current depth, WORD for 16 bits and DWORD for 24 or 32, so the table
// must be used with an image of the matching kind. The deeper one takes 64 MB. The caller frees it
// with LocalFree.
LPVOID TDib::CreateDitherTable(int bits) {
  int depth = m_hDib ? GetBitCount() : 0;
  LPVOID pTable = NULL;
  int ok = FALSE;
  if (depth == 16) {
    pTable = LocalAlloc(LPTR, 65536 * sizeof(WORD));
    if (pTable) ok = MakeupDitherTable16(static_cast<WORD*>(pTable), bits);
  } else if (depth == 24 || depth == 32) {
    pTable = LocalAlloc(LPTR, 16777216 * sizeof(DWORD));
    if (pTable) ok = MakeupDitherTable24(static_cast<DWORD*>(pTable), bits);
  }
  // A bits value outside the accepted range is noticed only after the allocation, so the unfilled
  // table is released here.
  if (!ok && pTable) {
    LocalFree(pTable);
    pTable = NULL;
  }
  return pTable;
}

// Replaces each pixel by its table entry, in place and without spreading the error to neighbours.
// The table's type is not checked, so it must suit the depth.
int TDib::Dither(LPVOID pTable) {
  if (!WT_CHECK(m_hDib && pTable, g_szTDibFileName)) return FALSE;
  const int depth = GetBitCount();
  if (depth != 16 && depth != 24 && depth != 32) return FALSE;
  const int bytes = depth / 8;
  for (int y = 0; y < Height(); y++) {
    // Each row is located from its line size, because stepping on from the last pixel would land
    // in the padding.
    LPBYTE p = GetBits() + static_cast<size_t>(y) * GetLineSize();
    for (int x = 0; x < Width(); x++, p += bytes) {
      if (depth == 16) {
        WORD v = static_cast<WORD>(p[0] | p[1] << 8);
        v = static_cast<const WORD*>(pTable)[v];
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
      } else {
        // The bytes lie in the order blue, green, red, which puts red in bits 16 to 23, just as
        // MakeupDitherTable24 builds its index. The fourth byte of a 32-bit pixel stays out of the
        // index, which would otherwise run past the table.
        DWORD v = static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16;
        v = static_cast<const DWORD*>(pTable)[v];
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
        p[2] = static_cast<BYTE>(v >> 16);
        if (depth == 32) p[3] = 0;
      }
    }
  }
  return TRUE;
}
