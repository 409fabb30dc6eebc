// TDib drawing: to a device context, stretched, area-resampled, into
// another TDib, and through a mask.
#include <stdlib.h>
#include <string.h>

#include <utility>
#include <vector>

#include "tdib.h"

namespace {

// A full weight on both axes multiplies to 4096 x 4096 = 2^24, which is why the resamplers shift
// their sums right by 24. Changing this value means changing those shifts and the range of Sum as
// well.
constexpr int kOne = 4096;  // 1.0 in the coefficient tables

// Weights are at most 4096 per axis and the weights of one output pixel sum
// to at most 4096 x 4096, so 255 x 2^24 is the largest sum: it fits 32 bits
// unsigned, not signed.
typedef uint32_t Sum;

// Pads a row to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
size_t RowBytes24(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

// A negative start on one side moves the other side's start on by as much
// and shortens the run.
void ClipStart(int& start, int& other, int& length) {
  // With start -3, other 10 and length 8 the result is 0, 13 and 5. The length can drop to zero or
  // below, so the caller has to test it after clipping.
  if (start >= 0) return;
  other -= start;
  length += start;
  start = 0;
}

}  // namespace

// ---- To a device context ----------------------------------------------------------

int TDib::BitBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, DWORD rop) {
  if (!WT_CHECK(m_hDib, g_szTDibFileName)) return FALSE;
  if (width == 0) width = Width();
  if (height == 0) height = Height();
  HPALETTE hOldPal = SelectOwnPalette(hdc);
  // DIB rows are stored bottom-up; callers count from the top.
  int lines = StretchDIBits(hdc, x, y, width, height, srcX, Height() - height - srcY, width, height, GetBits(),
                            GetInfo(), DIB_RGB_COLORS, rop);
  // The DC gets its former palette back, so that it does not go on holding one that belongs to
  // this object.
  if (hOldPal) SelectPalette(hdc, hOldPal, TRUE);
  return lines != 0;
}

int TDib::StretchBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                     DWORD rop, int mode) {
  if (!WT_CHECK(m_hDib, g_szTDibFileName)) return FALSE;
  if (srcWidth == 0) srcWidth = Width();
  if (srcHeight == 0) srcHeight = Height();
  HPALETTE hOldPal = SelectOwnPalette(hdc);
  // Counted from the top, srcY 10 with srcHeight 20 in an image 100 high becomes 70, the distance
  // of the rectangle's lower edge from the bottom.
  int lines = StretchDIBits(hdc, x, y, width, height, srcX, Height() - srcHeight - srcY, srcWidth, srcHeight,
                            GetBits(), GetInfo(), DIB_RGB_COLORS, rop);
  if (hOldPal) SelectPalette(hdc, hOldPal, TRUE);
  return lines != 0;
}

int TDib::StretchBlt_AntiAlias(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                               int srcHeight, DWORD rop, int mode) {
  if (!WT_CHECK(m_hDib, g_szTDibFileName)) return FALSE;
  if (srcWidth == 0) srcWidth = Width();
  if (srcHeight == 0) srcHeight = Height();
  // Both axes must change strictly in the same direction, since each resampler handles one
  // direction only. A mix such as narrower but taller, or one unchanged axis, goes to the plain
  // StretchBlt.
  const bool shrink = srcWidth > width && srcHeight > height;
  const bool enlarge = srcWidth < width && srcHeight < height;
  // The resampler reads the rectangle's pixels directly: it must lie inside.
  const bool inside = srcX >= 0 && srcY >= 0 && srcX + srcWidth <= Width() && srcY + srcHeight <= Height() &&
                      width > 0 && height > 0 && width <= 65535 && height <= 65535;
  if (!(shrink || enlarge) || !inside) return StretchBlt(hdc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, rop, mode);

  // The resamplers read 3-byte pixels, so an image of another depth is converted in a copy and
  // keeps its own depth.
  TDib converted;
  const TDib* src = this;
  if (GetBitCount() != 24) {
    if (!converted.Copy(*this) || !converted.ConvertBitCount(24)) return FALSE;
    src = &converted;
  }
  TDib out;
  // Attach refuses a NULL block, so this one test also covers a failed AllocDib.
  if (!out.Attach(AllocDib(width, height, 24))) return FALSE;
  HPALETTE hOldPal = SelectOwnPalette(hdc);
  // Stored rows run bottom-up: the rectangle's first stored row.
  WORD row = static_cast<WORD>(Height() - srcHeight - srcY);
  // Source and output both store their rows bottom-up, so no further flip is needed once row is a
  // stored row number.
  auto resample = shrink ? ShrinkDataInt : EnlargeDataInt;
  resample(src->GetBits(), static_cast<WORD>(src->Width()), 0, static_cast<WORD>(srcX), row,
           static_cast<WORD>(srcWidth), static_cast<WORD>(srcHeight), out.GetBits(), static_cast<WORD>(width),
           static_cast<WORD>(height));
  int lines = StretchDIBits(hdc, x, y, width, height, 0, 0, width, height, out.GetBits(), out.GetInfo(),
                            DIB_RGB_COLORS, rop);
  if (hOldPal) SelectPalette(hdc, hOldPal, TRUE);
  return lines != 0;
}

// ---- Area resampling -------------------------------------------------------------------

int* TDib::CreateCoeffInt(int n, int m, int shrink) {
  // Both callers pass the larger count as n and the smaller as m: source and target when
  // shrinking, target and source when enlarging. With m above n one step could cross several
  // boundaries, which two weights cannot express.
  if (n <= 0 || m <= 0) return NULL;
  int* table = static_cast<int*>(malloc(sizeof(int) * 2 * static_cast<size_t>(n)));
  if (!table) return NULL;
  // Lengths are measured so that a pixel of the shorter axis is n long and one of the longer axis
  // m long; acc is the position inside the current shorter-axis pixel. The divisor is the length
  // of a target pixel in either direction, so weights are shares of a target pixel.
  const int64_t full = shrink ? static_cast<int64_t>(m) * kOne / n : kOne;
  const int64_t divisor = shrink ? n : m;
  int64_t acc = 0;
  for (int i = 0; i < n; i++) {
    int64_t e = acc + m;
    int64_t w0, w1;
    // For n 3 and m 2, shrinking gives {2730, 0}, {1365, 1365}, {2730, -1} and enlarging gives
    // {4096, 0}, {2048, 2048}, {4096, -1}. Divisions round down, so the weights of one target
    // pixel never add up to more than 4096.
    if (e > n) {
      w0 = (n - acc) * kOne / divisor;
      w1 = (e - n) * kOne / divisor;
      e -= n;
    } else {
      w0 = full;
      if (e == n) {
        // The -1 tells the caller to step to the next pixel without giving it any weight. With m
        // no larger than n the last entry ends here, because n steps of m finish on a multiple of
        // n; that keeps callers from touching a pixel past the end.
        w1 = -1;
        e = 0;
      } else {
        w1 = 0;
      }
    }
    table[2 * i] = static_cast<int>(w0);
    table[2 * i + 1] = static_cast<int>(w1);
    acc = e;
  }
  return table;
}

void TDib::ShrinkDataInt(const BYTE* pSrc, WORD srcImageWidth, DWORD, WORD srcX, WORD srcY, WORD srcWidth,
                         WORD srcHeight, BYTE* pDest, WORD destWidth, WORD destHeight) {
  int* X = CreateCoeffInt(srcWidth, destWidth, 1);
  int* Y = CreateCoeffInt(srcHeight, destHeight, 1);
  if (X && Y) {
    const size_t srcStride = RowBytes24(srcImageWidth);
    const size_t destStride = RowBytes24(destWidth);
    // A source row can straddle two target rows, so current sums the row being filled and next the
    // one after it.
    std::vector<Sum> current(static_cast<size_t>(destWidth) * 3, 0), next(static_cast<size_t>(destWidth) * 3, 0);
    int outRow = 0;
    for (int r = 0; r < srcHeight && outRow < destHeight; r++) {
      const Sum wy0 = static_cast<Sum>(Y[2 * r]);
      const int wy1 = Y[2 * r + 1];
      const BYTE* p = pSrc + (static_cast<size_t>(srcY) + r) * srcStride + static_cast<size_t>(srcX) * 3;
      size_t c = 0;
      for (int i = 0; i < srcWidth; i++, p += 3) {
        const Sum wx0 = static_cast<Sum>(X[2 * i]);
        const int wx1 = X[2 * i + 1];
        for (int k = 0; k < 3; k++) {
          // One source pixel feeds up to four target pixels, split by column and by row. The tests
          // for a weight above 0 keep out the -1 marker, which would become a huge number as a
          // Sum.
          current[c * 3 + k] += wx0 * wy0 * p[k];
          if (wx1 > 0) current[(c + 1) * 3 + k] += static_cast<Sum>(wx1) * wy0 * p[k];
          if (wy1 > 0) {
            next[c * 3 + k] += wx0 * static_cast<Sum>(wy1) * p[k];
            if (wx1 > 0) next[(c + 1) * 3 + k] += static_cast<Sum>(wx1) * static_cast<Sum>(wy1) * p[k];
          }
        }
        if (wx1 != 0) c++;
      }
      // A nonzero wy1 means this source row completes the target row. The finished sums are
      // cleared before the swap, so next starts empty while current already holds the share of the
      // straddling row.
      if (wy1 != 0) {
        BYTE* out = pDest + static_cast<size_t>(outRow) * destStride;
        for (size_t j = 0; j < current.size(); j++) out[j] = static_cast<BYTE>(current[j] >> 24);
        std::fill(current.begin(), current.end(), 0);
        std::swap(current, next);
        outRow++;
      }
    }
  }
  free(X);
  free(Y);
}

void TDib::EnlargeDataInt(const BYTE* pSrc, WORD srcImageWidth, DWORD, WORD srcX, WORD srcY, WORD srcWidth,
                          WORD srcHeight, BYTE* pDest, WORD destWidth, WORD destHeight) {
  int* X = CreateCoeffInt(destWidth, srcWidth, 0);
  int* Y = CreateCoeffInt(destHeight, srcHeight, 0);
  if (X && Y) {
    const size_t srcStride = RowBytes24(srcImageWidth);
    const size_t destStride = RowBytes24(destWidth);
    size_t sy = srcY;
    for (int j = 0; j < destHeight; j++) {
      const Sum wy0 = static_cast<Sum>(Y[2 * j]);
      const int wy1 = Y[2 * j + 1];
      const BYTE* row = pSrc + sy * srcStride;
      // The row below is read only for a positive weight. At the -1 marker the target row ends
      // together with its source row, so the last source row is not read past.
      const BYTE* below = wy1 >= 1 ? row + srcStride : NULL;
      BYTE* out = pDest + static_cast<size_t>(j) * destStride;
      size_t sx = srcX;
      for (int i = 0; i < destWidth; i++, out += 3) {
        const Sum wx0 = static_cast<Sum>(X[2 * i]);
        const int wx1 = X[2 * i + 1];
        const BYTE* a = row + sx * 3;
        for (int k = 0; k < 3; k++) {
          // Blends up to four neighbouring source pixels. With weights of 2048 on both axes each
          // counts 2048 x 2048 = 2^22, a quarter of the total.
          Sum sum = a[k] * wx0 * wy0;
          if (wx1 >= 1) sum += a[3 + k] * static_cast<Sum>(wx1) * wy0;
          if (below) {
            const BYTE* a2 = below + sx * 3;
            sum += a2[k] * wx0 * static_cast<Sum>(wy1);
            if (wx1 >= 1) sum += a2[3 + k] * static_cast<Sum>(wx1) * static_cast<Sum>(wy1);
          }
          out[k] = static_cast<BYTE>(sum >> 24);
        }
        // The -1 marker steps on too, as the next target pixel then begins exactly at the next
        // source pixel.
        if (wx1 != 0) sx++;
      }
      if (wy1 != 0) sy++;
    }
  }
  free(X);
  free(Y);
}

// ---- Into another TDib --------------------------------------------------------------------

int TDib::BitBlt(TDib* pDest, int x, int y, int width, int height, int srcX, int srcY, int convertSource) {
  if (!WT_CHECK(m_hDib && pDest && pDest->m_hDib, g_szTDibFileName)) return FALSE;
  if (width == 0) width = Width();
  if (height == 0) height = Height();
  // A depth mismatch converts one of the images in place, and the change outlasts the copy: this
  // image if convertSource is set, otherwise pDest.
  if (!WT_CHECK(GetBitCount() == pDest->GetBitCount(), g_szTDibFileName)) {
    if (convertSource)
      ConvertBitCount(pDest->GetBitCount());
    else
      pDest->ConvertBitCount(GetBitCount());
    if (!m_hDib || !pDest->m_hDib || GetBitCount() != pDest->GetBitCount()) return FALSE;
  }
  // Each call shifts the opposite side by the same amount, so source and target pixels stay
  // paired. With x -4, srcX 0 and width 10 the copy runs from srcX 4 to x 0 with width 6.
  ClipStart(srcX, x, width);
  ClipStart(srcY, y, height);
  ClipStart(x, srcX, width);
  ClipStart(y, srcY, height);
  if (srcX + width > Width()) width = Width() - srcX;
  if (x + width > pDest->Width()) width = pDest->Width() - x;
  if (srcY + height > Height()) height = Height() - srcY;
  if (y + height > pDest->Height()) height = pDest->Height() - y;
  // Depths of 1 and 4 bits give 0 here and are refused, because the copy moves whole bytes.
  const int bytes = GetBitCount() / 8;
  if (width <= 0 || height <= 0 || bytes == 0) return FALSE;
  for (int i = 0; i < height; i++) {
    // Each image turns its top-down row into a stored row by its own height, as the heights may
    // differ: row 0 of 100 is stored row 99.
    const BYTE* from = GetBits() + static_cast<size_t>(Height() - srcY - 1 - i) * GetLineSize() +
                       static_cast<size_t>(srcX) * bytes;
    BYTE* to = pDest->GetBits() + static_cast<size_t>(pDest->Height() - y - 1 - i) * pDest->GetLineSize() +
               static_cast<size_t>(x) * bytes;
    memcpy(to, from, static_cast<size_t>(width) * bytes);
  }
  return TRUE;
}

int TDib::StretchBlt(TDib* pDest, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                     int srcHeight, DWORD rop, int mode) {
  if (!WT_CHECK(m_hDib && pDest && pDest->m_hDib, g_szTDibFileName)) return FALSE;
  // GDI does the scaling: pDest becomes a device bitmap, the HDC overload draws on it, and pDest
  // is rebuilt from the result.
  HBITMAP hBitmap = pDest->ToDDB();
  if (!hBitmap) return FALSE;
  HDC hScreen = GetDC(NULL);
  HDC hMem = CreateCompatibleDC(hScreen);
  HGDIOBJ hOld = SelectObject(hMem, hBitmap);
  StretchBlt(hMem, x, y, width, height, srcX, srcY, srcWidth, srcHeight, rop, mode);
  // The bitmap must leave the DC before it is read back and deleted, since GDI does not delete a
  // selected bitmap.
  SelectObject(hMem, hOld);
  DeleteDC(hMem);
  ReleaseDC(NULL, hScreen);
  // pDest comes back with this image's bit count, whatever its own was.
  int ok = pDest->FromDDB(hBitmap, GetBitCount());
  DeleteObject(hBitmap);
  return ok;
}

// ---- Masks --------------------------------------------------------------------------------

int TDib::SetMask(COLORREF crKey) {
  if (!WT_CHECK(m_hDib, g_szTDibFileName)) return FALSE;
  HBITMAP hImage = ToDDB();
  if (!hImage) return FALSE;
  // The mask has the image's size, so one source rectangle serves both when drawing.
  HBITMAP hMono = CreateBitmap(Width(), Height(), 1, 1, NULL);
  HDC hScreen = GetDC(NULL);
  HDC hSrc = CreateCompatibleDC(hScreen);
  HDC hDst = CreateCompatibleDC(hScreen);
  HGDIOBJ hOldSrc = SelectObject(hSrc, hImage);
  HGDIOBJ hOldDst = SelectObject(hDst, hMono);
  // Colour to monochrome: the source's background colour becomes 1.
  SetBkColor(hSrc, crKey);
  ::BitBlt(hDst, 0, 0, Width(), Height(), hSrc, 0, 0, SRCCOPY);
  SelectObject(hSrc, hOldSrc);
  SelectObject(hDst, hOldDst);
  DeleteDC(hSrc);
  DeleteDC(hDst);
  ReleaseDC(NULL, hScreen);
  TDib* pMask = new TDib;
  int ok = pMask->FromDDB(hMono, 1);
  DeleteObject(hMono);
  DeleteObject(hImage);
  // A mask set earlier stays in place on failure.
  if (!ok) {
    delete pMask;
    return FALSE;
  }
  return SetMask(pMask);
}

int TDib::SetMask(TDib* pMask) {
  // Passing the current mask again must not delete it. NULL drops the mask and returns FALSE.
  if (pMask != m_pMask) delete m_pMask;
  m_pMask = pMask;
  return m_pMask != NULL;
}

int TDib::TransBitBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY) {
  return TransStretchBlt(hdc, x, y, width, height, srcX, srcY, width ? width : Width(), height ? height : Height(),
                         0);
}

// XOR, AND with the mask, XOR in a work bitmap: where the mask is white the
// work area keeps the target's pixels, elsewhere it takes the image's.
int TDib::TransStretchBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                          int srcHeight, int mode) {
  if (!WT_CHECK(m_hDib && m_pMask && m_pMask->m_hDib, g_szTDibFileName)) return FALSE;
  if (width == 0) width = Width();
  if (height == 0) height = Height();
  // The steps run off screen, so the intermediate XOR picture never shows on hdc.
  HDC hWork = CreateCompatibleDC(hdc);
  HBITMAP hBitmap = CreateCompatibleBitmap(hdc, width, height);
  HGDIOBJ hOld = SelectObject(hWork, hBitmap);
  ::BitBlt(hWork, 0, 0, width, height, hdc, x, y, SRCCOPY);
  // Take a target byte 0x5A and an image byte 0x3C: the XOR gives 0x66. A white mask keeps 0x66
  // and the last XOR restores 0x5A; a black mask gives 0 and the last XOR leaves 0x3C.
  StretchBlt(hWork, 0, 0, width, height, srcX, srcY, srcWidth, srcHeight, SRCINVERT, mode);
  m_pMask->StretchBlt(hWork, 0, 0, width, height, srcX, srcY, srcWidth, srcHeight, SRCAND, mode);
  // This draw has to match the first one exactly, or the two XORs would not cancel under the white
  // mask.
  StretchBlt(hWork, 0, 0, width, height, srcX, srcY, srcWidth, srcHeight, SRCINVERT, mode);
  ::BitBlt(hdc, x, y, width, height, hWork, 0, 0, SRCCOPY);
  SelectObject(hWork, hOld);
  DeleteObject(hBitmap);
  DeleteDC(hWork);
  return TRUE;
}
