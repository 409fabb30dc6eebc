// Fonts and text output: CreateFont(Indirect), ExtTextOut, TextOut, text
// extents and metrics.
#include "gdi/text.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "core/utf.h"
#include "gdi/recording.h"

namespace hu::gdi {

// Creates font objects, and measures and draws text through the font selected into a device
// context. Calls that take a DC hold the recursive lock while they look the DC up and resolve its
// LOGFONTW to a Font here. TextOut and ExtTextOut meet in TextOutAt, which turns the alignment
// into a top-left corner, records the call when recording is on, and leaves the painting to
// DrawTextLine. Extents come from the same Measure that drawing uses, so both agree unless the
// caller passes its own advances.
Font& DcFont(DcObj& dc) { return ResolveFont(dc.st.font->lf); }

namespace {

// A coordinate summed in 64 bits, as near as an int holds it.
int Near(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Paints in a fixed order, background, glyphs, then rules, since each layer covers the one before.
// It takes no lock itself; TextOutAt calls it with the lock held.
void DrawTextLine(DcObj& dc, Font& f, int x, int top, const char16_t* s, int n, const Region& clip,
                  const int* dx, int underline_at) {
  POINT o = dc.ToDevice(x, top);
  const LOGFONTW& lf = dc.st.font->lf;
  std::vector<int> adv;
  int64_t width = f.Measure(s, n, &adv);
  if (dx) {
    width = 0;
    // The caller's advances replace the measured ones in adv too, so the single-unit underline
    // below lands under its glyph. With dx 10, 12, 8 the width is 30, and underline_at 2 draws
    // from o.x + 22 to o.x + 30.
    for (int i = 0; i < n; i++) width += adv[static_cast<size_t>(i)] = dx[i];
  }
  if (dc.st.bk_mode == OPAQUE) {
    Paint p;
    p.rgb = PenRgb(dc, dc.st.bk);
    for (const RECT& r : clip.Intersect(RECT{o.x, o.y, Near(o.x + width), Near(int64_t(o.y) + f.height())}).rects)
      FillArea(dc, r, p, 0xF0);
  }
  uint32_t rgb = PenRgb(dc, dc.st.text);
  int baseline = o.y + f.ascent;
  DrawGlyphs(dc, f, o.x, baseline, s, n, rgb, clip, dx);
  // Drawn only where the clip lets it: a rule as long as a text in a huge
  // font costs no more than the place it is drawn on.
  const RECT box = clip.Box();
  // Covers x0 up to but not including x1 in one row of pixels. The row itself is checked only by
  // Contains, so a y outside the clip draws nothing.
  auto rule = [&](int64_t x0, int64_t x1, int y) {
    Pixels* t = dc.Target();
    if (!t) return;
    for (int px = Near(std::max<int64_t>(x0, box.left)); px < std::min<int64_t>(x1, box.right); px++)
      if (clip.Contains(px, y)) t->Set(px, y, rgb);
  };
  // At least one pixel below the baseline, even for a tiny descent: a descent of 6 gives 3, a
  // descent of 1 gives 1.
  int under_y = baseline + std::max(1, f.descent / 2);
  if (lf.lfUnderline) rule(o.x, o.x + width, under_y);
  if (lf.lfStrikeOut) rule(o.x, o.x + width, baseline - f.ascent / 3);
  if (underline_at >= 0 && underline_at < n) {
    int64_t ux = o.x;
    for (int i = 0; i < underline_at; i++) ux += adv[static_cast<size_t>(i)];
    rule(ux, ux + adv[static_cast<size_t>(underline_at)], under_y);
  }
}

}  // namespace hu::gdi

using namespace hu::gdi;

HFONT CreateFontIndirect(CONST LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  PrepareFaces();
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto f = std::make_shared<FontObj>();
  f->lf = *lplf;
  // A name that fills the whole array would have no terminator, and GetTextFace later measures it
  // by searching for one.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(AddObject(f));
}

HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                 DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                 DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf = {};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  // Compared with 0 before narrowing: a flag of 0x100 cast straight to BYTE would become 0.
  lf.lfItalic = static_cast<BYTE>(bItalic != 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  // Leaves the last element alone, so the zeroed structure supplies the terminator of a name that
  // is cut.
  size_t n = std::min<size_t>(hu::Str16Len(pszFaceName), LF_FACESIZE - 1);
  if (n) memcpy(lf.lfFaceName, pszFaceName, n * sizeof(WCHAR));
  return CreateFontIndirect(&lf);
}

static BOOL TextOutAt(const char* op, HDC hdc, int x, int y, UINT options, CONST RECT* lprect, LPCWSTR s, UINT c,
                      CONST INT* lpDx) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  // A null string is accepted only with a count of 0.
  if (!dc || (!s && c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font& f = DcFont(*dc);
  int n = static_cast<int>(c);
  int64_t width = 0;
  if (lpDx) {
    for (int i = 0; i < n; i++) width += lpDx[i];
  } else {
    width = f.Measure(s, n);
  }
  UINT align = dc->st.align;
  if (align & TA_UPDATECP) x = dc->st.pos.x, y = dc->st.pos.y;
  // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE the TA_BOTTOM bit, so the wider value is
  // compared whole and first. With x 100 and width 30, left is 85 centred, 70 right-aligned and
  // 100 otherwise.
  int left = Near((align & TA_CENTER) == TA_CENTER ? x - width / 2 : (align & TA_RIGHT) ? x - width : x);
  int top = Near((align & TA_BASELINE) == TA_BASELINE ? int64_t(y) - f.ascent
                 : (align & TA_BOTTOM)                 ? int64_t(y) - f.height()
                                                       : y);
  if (align & TA_UPDATECP) {
    // The current position moves past the text: from 100 with width 30 to 130, or to 70 when
    // right-aligned. Centred text leaves it in place.
    if ((align & TA_CENTER) != TA_CENTER) dc->st.pos.x = Near((align & TA_RIGHT) ? x - width : x + width);
  }
  if (Recording()) {
    hu::test::GdiCall call;
    call.op = op;
    call.rect = RECT{left, top, Near(left + width), Near(int64_t(top) + f.height())};
    if (lprect) call.src = *lprect;
    call.text.assign(s, static_cast<size_t>(n));
    call.format = options;
    Record(*dc, call);
  }
  Region clip = dc->Clip();
  if (lprect && (options & ETO_OPAQUE)) {
    Paint p;
    p.rgb = PenRgb(*dc, dc->st.bk);
    FillArea(*dc, dc->ToDevice(*lprect), p, 0xF0);
  }
  if (lprect && (options & ETO_CLIPPED)) clip = clip.Intersect(dc->ToDevice(*lprect));
  // ETO_OPAQUE filled the background already.
  int bk_mode = dc->st.bk_mode;
  if (lprect && (options & ETO_OPAQUE)) dc->st.bk_mode = TRANSPARENT;
  DrawTextLine(*dc, f, left, top, s, n, clip, lpDx, -1);
  // The mode belongs to the DC, so the temporary one must not outlast this call.
  dc->st.bk_mode = bk_mode;
  return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, CONST RECT* lprect, LPCWSTR lpString, UINT c, CONST INT* lpDx) {
  return TextOutAt("ExtTextOut", hdc, x, y, options, lprect, lpString, c, lpDx);
}

BOOL TextOut(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  // Checked before the cast, which would turn -1 into 4294967295.
  if (c < 0) return FALSE;
  return TextOutAt("TextOut", hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc || !psizl || c < 0 || (!lpString && c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font& f = DcFont(*dc);
  psizl->cx = f.Measure(lpString, c);
  psizl->cy = f.height();
  return TRUE;
}

// lpnDx receives running sums for the whole string, and lpSize its full extent, not just the part
// that fits. Advances 10, 12, 8 with nMaxExtent 25 give sums 10, 22, 30, a fit of 2 and a width of
// 30.
BOOL GetTextExtentExPoint(HDC hdc, LPCWSTR s, int n, int nMaxExtent, LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc || n < 0 || (!s && n)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font& f = DcFont(*dc);
  std::vector<int> adv;
  int total = f.Measure(s, n, &adv);
  int sum = 0, fit = 0;
  for (int i = 0; i < n; i++) {
    sum += adv[static_cast<size_t>(i)];
    if (lpnDx) lpnDx[i] = sum;
    if (sum <= nMaxExtent) fit = i + 1;
  }
  if (lpnFit) *lpnFit = fit;
  if (lpSize) *lpSize = SIZE{total, f.height()};
  return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRICW tm) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc || !tm) return FALSE;
  Font& f = DcFont(*dc);
  const LOGFONTW& lf = dc->st.font->lf;
  *tm = TEXTMETRICW{};
  tm->tmHeight = f.height();
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  tm->tmInternalLeading = f.internal_leading;
  tm->tmAveCharWidth = f.ave_width;
  tm->tmMaxCharWidth = f.max_width;
  tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  // The family comes from the high four bits of the requested value and the low four are replaced:
  // 0x22 is reported as 0x26.
  tm->tmPitchAndFamily = static_cast<BYTE>(f.test ? FF_MODERN : (lf.lfPitchAndFamily & 0xF0) | 0x06);
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

// Gives the name the font was created with, not that of the face it resolved to. A null buffer
// asks for the size with terminator, 6 for a five-unit name; otherwise the result excludes it, so
// c of 4 copies and returns 3.
int GetTextFace(HDC hdc, int c, LPWSTR lpName) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return 0;
  const WCHAR* face = dc->st.font->lf.lfFaceName;
  int n = static_cast<int>(hu::Str16Len(face));
  if (!lpName) return n + 1;
  if (c <= 0) return 0;
  int k = std::min(n, c - 1);
  memcpy(lpName, face, static_cast<size_t>(k) * sizeof(WCHAR));
  lpName[k] = 0;
  return k;
}
