// GDI objects and device contexts. An object owns its handle; a temporary
// object (FromHandle, the old object a selection returns) never does.
#include <afxwin.h>

#include "state.h"

using hu::mfc::Thread;

// Ties GDI handles to objects through per-thread maps. Attach records an owning object under its
// handle, and TempGdi looks there before it makes a temporary, so selecting an owned pen out of a
// context gives back the program's own object. Temporaries stay in the thread state until
// ReleaseTemporaries empties it. Destructors therefore first ask whether the object is a
// temporary, and free the handle only if it is not. Device contexts have a map for temporaries
// only.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

namespace {

// Compares addresses, not handles, since an owner and a temporary may carry the same handle.
bool IsTemporary(const CGdiObject* o) {
  for (const auto& [key, obj] : Thread().temp_gdi)
    if (obj.get() == o) return true;
  return false;
}

// Finds or makes the object for a handle. The owner is returned only if it is a T, which keeps the
// downcast valid. Otherwise the temporary is keyed by handle and class together, so one handle can
// have both a CGdiObject and a CPen temporary.
template <class T>
T* TempGdi(HGDIOBJ h) {
  if (!h) return nullptr;
  auto& t = Thread();
  auto it = t.gdi.find(h);
  if (it != t.gdi.end() && it->second->IsKindOf(T::GetThisClass())) return static_cast<T*>(it->second);
  auto& slot = t.temp_gdi[std::make_pair(h, T::GetThisClass())];
  if (!slot) {
    auto obj = std::make_unique<T>();
    // Set directly and not through Attach, which would enter the temporary in the map of owners.
    obj->m_hObject = h;
    slot = std::move(obj);
  }
  return static_cast<T*>(slot.get());
}

}  // namespace

CGdiObject::~CGdiObject() {
  if (IsTemporary(this)) return;
  DeleteObject();
}

// Takes ownership of the handle. The Load and Create methods pass their results straight in, so a
// failed creation, which yields null, becomes FALSE here. An object that already holds a handle
// keeps it and returns FALSE: call DeleteObject or Detach before reusing it.
BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h || m_hObject) return FALSE;
  m_hObject = h;
  Thread().gdi[h] = this;
  return TRUE;
}

// Hands the handle to the caller, who must then free it.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) {
    auto& gdi = Thread().gdi;
    auto it = gdi.find(h);
    // The entry may belong to another object attached later to the same handle; that one stays
    // registered.
    if (it != gdi.end() && it->second == this) gdi.erase(it);
  }
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach runs first, so the map keeps no entry for a handle value the system may give out again.
  return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int count, LPVOID buffer) const { return ::GetObject(m_hObject, count, buffer); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return TempGdi<CGdiObject>(h); }

// ---- Bitmaps, fonts, brushes, pens ----

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }

BOOL CBitmap::LoadBitmap(LPCWSTR name) {
  // If no module has the bitmap, the search returns the current resource module; loading from it
  // then fails and Attach returns FALSE.
  HINSTANCE inst = AfxFindResourceHandle(name, RT_BITMAP);
  return Attach(::LoadBitmap(inst, name));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bpp, bits));
}

int CBitmap::GetBitmap(BITMAP* out) const { return ::GetObject(m_hObject, sizeof(BITMAP), out); }

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirect(lf)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strike, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality, BYTE pitch,
                       LPCWSTR face) {
  return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strike, charset,
                             out_precision, clip_precision, quality, pitch, face));
}

// The height is rounded to whole pixels and negated, which asks for character height instead of
// cell height. For 10 points, 100 * 96 / 10 is 960, plus 36 is 996, and 996 / 72 is 13, so
// lfHeight is -13. The device context argument is not used.
BOOL CFont::CreatePointFont(int tenths_of_points, LPCWSTR face, CDC*) {
  LOGFONT lf{};
  // Points at the unit's 96 dots per inch.
  lf.lfHeight = -((tenths_of_points * 96 / 10 + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator for a
  // longer name. A null face skips the loop.
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* out) const { return ::GetObject(m_hObject, sizeof(LOGFONT), out); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }

// ---- Device contexts ----

CDC::~CDC() {
  for (const auto& [h, dc] : Thread().temp_dcs)
    if (dc.get() == this) return;
  // CPaintDC and CClientDC have cleared m_hDC by now, so their contexts, which need EndPaint or
  // ReleaseDC, never get DeleteDC.
  if (m_hDC) ::DeleteDC(Detach());
}

// Repeated calls give the same object until the temporaries are released. No map of owners is
// consulted, so a handle held by another CDC still gets a separate object here.
CDC* CDC::FromHandle(HDC h) {
  if (!h) return nullptr;
  auto& slot = Thread().temp_dcs[h];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = h;
  }
  return slot.get();
}

BOOL CDC::Attach(HDC h) {
  if (!h || m_hDC) return FALSE;
  m_hDC = h;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  return h;
}

// A null dc asks for a memory context compatible with the screen.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

// Returns the previously selected object so that the caller can put it back. That may be a
// temporary, so the pointer is for use within the current handler and not for keeping: idle
// processing in the outermost pump releases it. A failed selection gives nullptr.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  if (!object) return nullptr;
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!bitmap) return nullptr;
  return TempGdi<CBitmap>(::SelectObject(m_hDC, bitmap->m_hObject));
}

CFont* CDC::SelectObject(CFont* font) {
  if (!font) return nullptr;
  return TempGdi<CFont>(::SelectObject(m_hDC, font->m_hObject));
}

CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush) return nullptr;
  return TempGdi<CBrush>(::SelectObject(m_hDC, brush->m_hObject));
}

CPen* CDC::SelectObject(CPen* pen) {
  if (!pen) return nullptr;
  return TempGdi<CPen>(::SelectObject(m_hDC, pen->m_hObject));
}

CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xsrc, int ysrc, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xsrc, ysrc, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xsrc, int ysrc, int wsrc, int hsrc,
                     DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xsrc, ysrc, wsrc, hsrc, rop);
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* src, int xsrc, int ysrc, int wsrc, int hsrc,
                         UINT key) {
  return ::TransparentBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xsrc, ysrc, wsrc, hsrc, key);
}

// The brush goes directly to FillRect, so the brush selected in the context stays as it was.
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  HBRUSH b = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, b);
  ::DeleteObject(b);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  // Right and bottom are exclusive: x 10 with cx 5 gives right 15 and fills columns 10 to 14.
  RECT r = {x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

BOOL CDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }

// Returns the previous position, or (0, 0) if the call fails, because old starts zeroed.
CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }

// A count of -1 means text ends at its terminator. With DT_CALCRECT the rectangle is changed to
// fit the text and nothing is drawn.
int CDC::DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
  return ::DrawTextW(m_hDC, text, count, rect, format);
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  return ::DrawTextW(m_hDC, text, text.GetLength(), rect, format);
}

// Here count must be the real number of characters.
BOOL CDC::TextOut(int x, int y, LPCWSTR text, int count) { return ::ExtTextOutW(m_hDC, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr); }

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
  SIZE s{};
  ::GetTextExtentPoint32W(m_hDC, text, count, &s);
  return CSize(s);
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

// Returns the old origin, which the caller can pass back to restore it.
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}

int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

// Must be built while handling WM_PAINT, with a non-null wnd. The window handle and m_ps are kept
// because the destructor's EndPaint needs the same pair.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // Cleared so that the CDC destructor, which runs next, finds nothing to delete.
  m_hDC = nullptr;
}

// A null wnd gives the context of the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  m_hDC = nullptr;
}
