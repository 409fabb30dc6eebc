/*
 * Turns a bitmap chosen from the card's root into the raw logo file and has the image writer flash
 * it. OnInitDialog lists the candidates and names Logo.bin as the writer's source; OnSelChange
 * records the choice, prepares the writer, loads a preview for OnPaint and enables START. OnStart
 * then converts the bitmap afresh and writes only if that succeeds. The preview accepts more
 * formats than the conversion does, so a picture on screen does not mean the file can be flashed.
 */
#include "LogoFlashDlg.h"

#include <tchar.h>

#include "hu/cut_safe_save.h"
#include "logo_bitmap.h"

namespace {

// A bitmap the card offers larger than this is not read whole.
const DWORD kMaxBitmapBytes = 16 * 1024 * 1024;

// Succeeds only if the size is known, is at most 16 MB and is read in full. After a failed read
// the vector may already be resized, so a caller must not use its contents.
BOOL ReadWholeFile(LPCTSTR path, std::vector<BYTE>* data) {
  HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD size = GetFileSize(h, NULL);
  BOOL ok = size != INVALID_FILE_SIZE && size <= kMaxBitmapBytes;
  if (ok) {
    data->resize(size);
    DWORD got = 0;
    ok = ReadFile(h, data->data(), size, &got, NULL) && got == size;
  }
  CloseHandle(h);
  return ok;
}

// Only all-lower or all-upper extensions match: "a.bmp" and "A.BMP" pass, "a.Bmp" does not. The
// length test keeps name + n - 4 from pointing before the string.
BOOL IsBitmapName(LPCTSTR name) {
  size_t n = _tcslen(name);
  if (n < 4) return FALSE;
  return _tcscmp(name + n - 4, TEXT(".bmp")) == 0 || _tcscmp(name + n - 4, TEXT(".BMP")) == 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLogoFlashDlg, CFlashDlg)
ON_CBN_SELCHANGE(IDC_COMBO_FILES, OnSelChange)
ON_BN_CLICKED(IDC_BUTTON_START, OnStart)
ON_WM_PAINT()
END_MESSAGE_MAP()

CLogoFlashDlg::CLogoFlashDlg(CWnd* pParent) : CFlashDlg(pParent) { m_szBitmap[0] = 0; }

void CLogoFlashDlg::DoDataExchange(CDataExchange* pDX) {
  CFlashDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_COMBO_FILES, m_files);
  DDX_Control(pDX, IDC_STATIC_STATUS, m_status);
}

BOOL CLogoFlashDlg::OnInitDialog() {
  // The base call must come first: it runs DoDataExchange, which attaches m_files, m_status and
  // the other controls used below.
  CFlashDlg::OnInitDialog();
  _sntprintf(m_writer.m_szSource[IMAGE_LOGO], ARRAYSIZE(m_writer.m_szSource[IMAGE_LOGO]), TEXT("%s"), LOGO_BIN_PATH);
  WIN32_FIND_DATA fd;
  HANDLE find = FindFirstFile(CARD_ROOT TEXT("*.*"), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (!_tcscmp(fd.cFileName, TEXT(".")) || !_tcscmp(fd.cFileName, TEXT(".."))) continue;
      if (IsBitmapName(fd.cFileName)) m_files.AddString(fd.cFileName);
    } while (FindNextFile(find, &fd));
    FindClose(find);
  }
  // START stays disabled until OnSelChange has built a usable path.
  m_start.EnableWindow(FALSE);
  if (m_files.GetCount() > 0) SetText(TEXT("\r\n Please select the logo file."));
  else SetText(TEXT("\r\n No file has been detected.\r\nPlease insert SD card including logo files to NAVI slot."));
  return TRUE;
}

void CLogoFlashDlg::OnSelChange() {
  int sel = m_files.GetCurSel();
  if (sel < 0) return;
  CString name;
  m_files.GetLBText(sel, name);
  // A name too long for a path cannot be opened by one either.
  if (swprintf(m_szBitmap, ARRAYSIZE(m_szBitmap), TEXT("\\SDMMC Card\\%s"), static_cast<LPCTSTR>(name)) < 0) {
    m_szBitmap[0] = 0;
    m_start.EnableWindow(FALSE);
    return;
  }
  m_writer.ReadNandInfo();
  m_writer.AllocBlockBuffer();
  SetText(TEXT("\r\n Press the [START LOGO UPDATE] button to begin."));
  m_start.EnableWindow(TRUE);
  m_cancel.EnableWindow(TRUE);
  // A failed preview does not disable START; ConvertBitmap reads the file again and makes the real
  // decision.
  if (!ReadWholeFile(m_szBitmap, &m_preview)) m_preview.clear();
  Invalidate();
}

void CLogoFlashDlg::OnPaint() {
  CPaintDC dc(this);
  if (m_preview.size() < 14 + sizeof(BITMAPINFOHEADER)) return;
  // Any bitmap whose pixels are all in the file is previewed.
  BITMAPINFOHEADER bih;
  // Copied out because the header starts at byte 14, which is not aligned for its 32-bit fields.
  memcpy(&bih, m_preview.data() + 14, sizeof(bih));
  const DWORD offset = LeDword(m_preview.data() + 10);
  const LONG h = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
  if (bih.biSize < sizeof(bih) || bih.biWidth <= 0 || bih.biWidth > 4096 || h <= 0 || h > 4096 ||
      (bih.biBitCount != 24 && bih.biBitCount != 32) || bih.biCompression != BI_RGB)
    return;
  // Bitmap rows are padded to a multiple of 4 bytes. A 24-bit row 5 pixels wide has 120 bits: (120
  // + 31) / 32 = 4 words, so 16 bytes rather than 15.
  const ULONGLONG stride = ((static_cast<ULONGLONG>(bih.biWidth) * bih.biBitCount + 31) / 32) * 4;
  // The offset is tested first so that the unsigned subtraction cannot wrap.
  if (offset > m_preview.size() || stride * h > m_preview.size() - offset) return;
  BITMAPINFO bi = {};
  bi.bmiHeader = bih;
  // A file may carry a longer header, but only the basic fields were copied, so the size must say
  // so.
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  StretchDIBits(dc.m_hDC, 100, 150, 130, 80, 0, 0, bih.biWidth, h, m_preview.data() + offset, &bi,
                DIB_RGB_COLORS, SRCCOPY);
}

void CLogoFlashDlg::OnStart() {
  m_start.EnableWindow(FALSE);
  m_cancel.EnableWindow(FALSE);
  // Conversion has to precede WriteImage, whose source is the Logo.bin it produces.
  if (!ConvertBitmap()) {
    SetText(TEXT("\r\nError! Please check BMP file type(24bit RGB) and size(800x480)"));
    m_cancel.EnableWindow(TRUE);
    return;
  }
  SetStatus(TEXT("Writing"));
  m_writer.WriteImage(IMAGE_LOGO);
  SetStatus(TEXT("Done"));
  if (!m_writer.m_bFail) {
    RETAILMSG(1, (TEXT(" ------ Logo Update : END\r\n")));
    ShowMessage(TEXT("\r\nUpdate Success! - Logo"));
  }
}

BOOL CLogoFlashDlg::ConvertBitmap() {
  SetStatus(TEXT("Checking image..."));
  std::vector<BYTE> file;
  BOOL ok = ReadWholeFile(m_szBitmap, &file) && ConvertRows(file);
  if (!ok) {
    // Nothing of an unusable bitmap is left for the writer. The new logo
    // replaces the old one in one step, so a cut leaves one of them whole.
    hu::SaveFileCutSafe(LOGO_BIN_PATH, "", 0);
    m_writer.m_bFail = TRUE;
  }
  return ok;
}

// Builds the whole raw logo in memory and saves it only after the last row, so a row that cannot
// be read returns FALSE before any of this picture reaches Logo.bin.
BOOL CLogoFlashDlg::ConvertRows(const std::vector<BYTE>& file) {
  const DWORD size = static_cast<DWORD>(file.size());
  LogoBitmapInfo info = {};
  LogoBitmapResult r = ReadLogoBitmapHeader(file.data(), size, &info);
  if (r == LOGO_BMP_NOT_BMP) {
    RETAILMSG(1, (TEXT("#### Error!!(not BMP file) \r\n")));
    return FALSE;
  }
  if (r == LOGO_BMP_SHORT) return FALSE;
  RETAILMSG(1, (TEXT("#### Size(%dx%d) - %dBit \r\n"), info.width, info.height, info.bitCount));
  if (r != LOGO_BMP_OK) {
    RETAILMSG(1, (TEXT("#### Error!!(Size is mismatched!) \r\n")));
    return FALSE;
  }
  SetStatus(TEXT("Reading"));
  m_files.EnableWindow(FALSE);
  SetText(TEXT("\r\n Please wait..."));
  m_progress.SetRange32(0, LOGO_HEIGHT);
  m_progress.SetPos(0);
  std::vector<BYTE> logo(LOGO_BYTES);
  // The bottom row of the picture comes first in the file.
  for (int row = 0; row < LOGO_HEIGHT; row++) {
    const BYTE* src = LogoBitmapRow(file.data(), size, info, row);
    if (!src) return FALSE;
    // Flips the picture to top-down order: of 480 rows, file row 0 goes to row 479 of the logo and
    // file row 479 to row 0.
    memcpy(logo.data() + (LOGO_HEIGHT - 1 - row) * LOGO_ROW_BYTES, src, LOGO_ROW_BYTES);
    m_progress.SetPos(row + 1);
  }
  if (!hu::SaveFileCutSafe(LOGO_BIN_PATH, logo.data(), LOGO_BYTES)) return FALSE;
  RETAILMSG(1, (TEXT("#### Bin file is generated!! - SUCCESS \r\n")));
  return TRUE;
}
