// TDib: one device-independent bitmap in one local-heap block laid out as a
// packed DIB (header, colour table, bottom-up pixel rows padded to 4 bytes),
// so that it reads from and writes to a BMP file in one piece and draws
// with one StretchDIBits. Colour-table images also get a GDI palette.
//
// Every block the object takes (from a file or by Attach) is checked first:
// its header must describe an uncompressed bottom-up image of 1, 4, 8, 16,
// 24 or 32 bits whose colour table and rows fit the block.
#pragma once

#include "common.h"

class WINTOOLS_API TDib {
 public:
  TDib();
  TDib(const TDib& src);
  virtual ~TDib();
  TDib& operator=(const TDib& src);

  // ---- Storage ----------------------------------------------------------------
  void Free();
  int Copy(const TDib& src);
  // Takes a packed DIB allocated with LocalAlloc. A NULL or damaged block is
  // refused (and stays the caller's).
  int Attach(HLOCAL hDib);
  HLOCAL Detach();
  int Create(int width, int height, int bitCount, LPCVOID pBits);

  // ---- Files --------------------------------------------------------------------
  int Load(HANDLE hFile);
  int Load(LPCWSTR pszPath);
  int Save(HANDLE hFile);
  int Save(LPCWSTR pszPath);

  // ---- Accessors ----------------------------------------------------------------
  HLOCAL GetSafeHandle() const { return m_hDib; }
  HPALETTE GetPal() const { return m_hPal; }
  TDib* GetMask() const { return m_pMask; }
  const BITMAPINFOHEADER& GetInfoHeader() const { return m_bih; }
  BITMAPINFO* GetInfo() const { return static_cast<BITMAPINFO*>(m_hDib); }
  int Width() const { return m_bih.biWidth; }
  int Height() const { return m_bih.biHeight; }
  int GetBitCount() const { return m_bih.biBitCount; }
  int GetColorDepth() const { return m_bih.biBitCount; }
  int GetColorNum() const;
  int GetPalSize() const { return GetColorNum() * 4; }
  LPBYTE GetPalData() const;
  LPBYTE GetBits() const;
  DWORD GetSize() const;
  DWORD GetRealSize() const { return GetHeaderSize() + GetImageSize(); }
  DWORD GetHeaderSize() const { return m_bih.biSize + GetPalSize(); }
  int GetLineSize() const;
  DWORD GetImageSize() const { return m_bih.biSizeImage; }

  // ---- Palettes and conversions ----------------------------------------------------
  int CreatePal();
  static HPALETTE CreateDDBPal(HBITMAP hBitmap);
  HBITMAP ToDDB();
  // bitCount 0 keeps the device bitmap's own depth.
  int FromDDB(HBITMAP hBitmap, int bitCount);
  int ConvertBitCount(int bitCount);

  // ---- Colour reduction --------------------------------------------------------------
  static int MakeupDitherTable16(WORD* pTable, int bits);   // 65536 entries, bits 9-15
  static int MakeupDitherTable24(DWORD* pTable, int bits);  // 16777216 entries, bits 9-21
  // A table for this image's depth (LocalFree it), or NULL.
  LPVOID CreateDitherTable(int bits);
  int Dither(LPVOID pTable);

  // ---- Drawing (zero sizes mean the image's) --------------------------------------------
  int BitBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, DWORD rop);
  int StretchBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                 DWORD rop, int mode);
  // Area-averaged resampling when both axes shrink or both grow.
  int StretchBlt_AntiAlias(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                           int srcHeight, DWORD rop, int mode);
  int BitBlt(TDib* pDest, int x, int y, int width, int height, int srcX, int srcY, int convertSource);
  int StretchBlt(TDib* pDest, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                 DWORD rop, int mode);

  // ---- Area resampling of 24-bit rows (12-bit fixed-point weights) -----------------------
  // n entries {w0, w1}; free() the table.
  static int* CreateCoeffInt(int n, int m, int shrink);
  // The source rectangle starts at stored row srcY (rows counted from the
  // start of the pixel data) of an image srcImageWidth pixels wide.
  static void ShrinkDataInt(const BYTE* pSrc, WORD srcImageWidth, DWORD unused, WORD srcX, WORD srcY, WORD srcWidth,
                            WORD srcHeight, BYTE* pDest, WORD destWidth, WORD destHeight);
  static void EnlargeDataInt(const BYTE* pSrc, WORD srcImageWidth, DWORD unused, WORD srcX, WORD srcY,
                             WORD srcWidth, WORD srcHeight, BYTE* pDest, WORD destWidth, WORD destHeight);

  // ---- Masks and transparent drawing --------------------------------------------------------
  // Pixels of the key colour become 1 (white) in a monochrome mask.
  int SetMask(COLORREF crKey);
  // The object owns the given mask from now on.
  int SetMask(TDib* pMask);
  int TransBitBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY);
  int TransStretchBlt(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                      int mode);

 private:
  // Takes a checked block: caches its header and builds the palette.
  void TakeBlock(HLOCAL hDib);
  // A zero-filled packed DIB with its header filled in, or NULL.
  static HLOCAL AllocDib(int width, int height, int bitCount);
  HPALETTE SelectOwnPalette(HDC hdc) const;

  HLOCAL m_hDib;
  HPALETTE m_hPal;
  TDib* m_pMask;
  BITMAPINFOHEADER m_bih;
};
