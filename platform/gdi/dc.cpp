// Device contexts: memory DCs, window DCs on a top-level window's surface,
// the screen DC; their attributes, origins, saved states and clipping.
#include "gdi/gdi.h"
#include "gdi/surfaces.h"
#include "win/paint_target.h"

namespace hu::gdi {

// A memory DC draws into its selected bitmap, other kinds into their surface. The result is null
// when there is none, so callers have to check it.
Pixels* DcObj::Target() {
  if (type == Type::kMemory) return st.bitmap ? &st.bitmap->px : nullptr;
  return surface ? &surface->px : nullptr;
}

RECT DcObj::ToDevice(const RECT& r) const {
  POINT a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}

// The DC's own area in its device coordinates (before the surface origin).
static RECT DcArea(DcObj& dc) {
  // A memory DC covers its whole bitmap, whereas a window's surface can be larger than the window,
  // so there the DC's own size counts.
  if (dc.type == DcObj::Type::kMemory) {
    Pixels* t = dc.Target();
    return t ? RECT{0, 0, t->width, t->height} : RECT{0, 0, 0, 0};
  }
  return RECT{0, 0, dc.size.cx, dc.size.cy};
}

// Gives the area that drawing may touch, in the target's coordinates. The visible region is
// already in those, but the program's clip is relative to the DC and is moved by the origin first:
// with the origin at (10, 20), a clip of 0,0,5,5 becomes 10,20,15,25. Cutting to the bounds keeps
// the result inside the pixels.
Region DcObj::Clip() {
  Pixels* t = Target();
  if (!t) return Region();
  RECT bounds{0, 0, t->width, t->height};
  Region base = type == Type::kMemory ? Region::FromRect(bounds) : visible.Intersect(bounds);
  if (!st.has_clip) return base;
  Region c = st.clip;
  c.Offset(origin.x, origin.y);
  return Region::Combine(base, c, RGN_AND);
}

Surface::~Surface() { ReleaseSurfaceMapping(*this); }

static HDC NewDc(std::shared_ptr<DcObj> dc) {
  // The default objects depend on the DC's type, so the type must be set before this call.
  SetDefaultObjects(dc->st, dc->type == DcObj::Type::kMemory);
  return static_cast<HDC>(AddObject(dc));
}

}  // namespace hu::gdi

using namespace hu::gdi;

namespace hu {

HDC CreateWindowDC(HWND hwnd, const PaintTarget& target, const RECT* paint_clip) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = std::make_shared<DcObj>();
  // For the screen neither target nor paint_clip is read.
  if (!hwnd) {
    // The screen: the desktop surface beneath every window.
    dc->type = DcObj::Type::kScreen;
    dc->surface = ScreenSurface();
    if (!dc->surface) return NULL;
    dc->size = SIZE{dc->surface->px.width, dc->surface->px.height};
    dc->visible = Region::FromRect(RECT{0, 0, dc->size.cx, dc->size.cy});
    return NewDc(dc);
  }
  dc->type = DcObj::Type::kWindow;
  dc->hwnd = hwnd;
  dc->surface = WindowSurface(target.top);
  if (!dc->surface) return NULL;
  dc->origin = target.origin;
  dc->size = target.size;
  Region vis;
  vis.rects = target.clip;
  vis = Region::Combine(vis, Region(), RGN_OR);  // the window system's list, in banded form
  if (paint_clip) {
    RECT pc = *paint_clip;
    // The paint rectangle is relative to the window and the visible region to the surface, so it
    // is moved before the two are intersected.
    OffsetRect(&pc, target.origin.x, target.origin.y);
    vis = vis.Intersect(pc);
  }
  dc->visible = vis;
  return NewDc(dc);
}

void ReleaseWindowDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  // Memory DCs are left alone here; DeleteDC removes those.
  if (dc && dc->type != DcObj::Type::kMemory) RemoveObject(hdc);
}

}  // namespace hu

HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // A null handle is allowed. A given DC only has to exist: nothing is taken over from it, and the
  // new one starts with the default objects.
  if (hdc && !FindDc(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  auto dc = std::make_shared<DcObj>();
  dc->type = DcObj::Type::kMemory;
  return NewDc(dc);
}

BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  RemoveObject(hdc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return 0;
  // Copies the whole state, clip included. The level returned is the depth of the stack, counted
  // from 1, which leaves 0 to mean failure.
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return FALSE;
  // A negative number counts back from the latest save: with 3 saved, -1 gives 3 + 1 - 1 = level 3
  // and -3 gives level 1. Zero and levels not on the stack are refused.
  int level = nSavedDC < 0 ? static_cast<int>(dc->saved.size()) + 1 + nSavedDC : nSavedDC;
  if (level < 1 || level > static_cast<int>(dc->saved.size())) return FALSE;
  dc->st = dc->saved[static_cast<size_t>(level - 1)];
  // Drops the restored level as well as those above it, so each save can be restored once.
  dc->saved.resize(static_cast<size_t>(level - 1));
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int nIndex) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return 0;
  Pixels* t = dc->Target();
  // The colour answers follow the target, so a DC with a monochrome bitmap reports 1 bit and 2
  // colours. The other answers are the same for every DC.
  bool mono = t && t->mono;
  switch (nIndex) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return 154;  // a 7-inch 800x480 panel, in mm
    case VERTSIZE: return 92;
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: return mono ? 1 : 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    // More colours than are worth counting are reported as -1, as Win32 does above 8 bits.
    case NUMCOLORS: return mono ? 2 : -1;
    case NUMFONTS: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
  }
  return 0;
}

// Defines a setter and getter pair for one field of the DC's state. The setter stores the value
// unchecked and returns the old one; both return `fail` for an unknown handle. As the field lives
// in the state, SaveDC and RestoreDC cover it.
#define HU_DC_ATTR(type, getter, setter, field, fail)     \
  type setter(HDC hdc, type v) {                          \
    std::lock_guard<std::recursive_mutex> g(Lock());      \
    auto dc = FindDc(hdc);                                \
    if (!dc) return fail;                                 \
    type prev = dc->st.field;                             \
    dc->st.field = v;                                     \
    return prev;                                          \
  }                                                       \
  type getter(HDC hdc) {                                  \
    std::lock_guard<std::recursive_mutex> g(Lock());      \
    auto dc = FindDc(hdc);                                \
    return dc ? dc->st.field : fail;                      \
  }

HU_DC_ATTR(COLORREF, GetTextColor, SetTextColor, text, CLR_INVALID)
HU_DC_ATTR(COLORREF, GetBkColor, SetBkColor, bk, CLR_INVALID)
HU_DC_ATTR(UINT, GetTextAlign, SetTextAlign, align, GDI_ERROR)
HU_DC_ATTR(int, GetROP2, SetROP2, rop2, 0)
HU_DC_ATTR(int, GetStretchBltMode, SetStretchBltMode, stretch_mode, 0)

int SetBkMode(HDC hdc, int mode) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  // Zero reports failure, and a mode other than the two leaves the current one in place.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int prev = dc->st.bk_mode;
  dc->st.bk_mode = mode;
  return prev;
}

int GetBkMode(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  return dc ? dc->st.bk_mode : 0;
}

// Shared by the origin setters, with the field chosen by a pointer to member. With `relative` set,
// x and y are added to the point instead of replacing it.
static BOOL SetPoint(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT prev, bool relative) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->st.*field;
  // p refers to the live state, so the old value has to be handed out before the next line
  // overwrites it.
  if (prev) *prev = p;
  p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}

static BOOL GetPoint(HDC hdc, POINT DcState::*field, LPPOINT out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return SetPoint(hdc, &DcState::brush_org, x, y, lppt, false); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return SetPoint(hdc, &DcState::vp_org, x, y, lppt, false); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT lppt) {
  return SetPoint(hdc, &DcState::vp_org, dx, dy, lppt, true);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppt) { return GetPoint(hdc, &DcState::vp_org, lppt); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return SetPoint(hdc, &DcState::win_org, x, y, lppt, false); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppt) { return GetPoint(hdc, &DcState::win_org, lppt); }

// Clip regions are in the DC's device coordinates: logical coordinates
// moved by the origins, before the window's place in its surface.
static RECT LogicalToDcDevice(DcObj& dc, int l, int t, int r, int b) {
  // With the viewport origin at 10 and the window origin at 3, logical 5 lands on 5 + 10 - 3 = 12.
  int dx = dc.st.vp_org.x - dc.st.win_org.x, dy = dc.st.vp_org.y - dc.st.win_org.y;
  return RECT{l + dx, t + dy, r + dx, b + dy};
}

// Describes the clip in effect, visible area included, and not just the region the program set.
static int ClipResult(DcObj& dc) { return dc.Clip().Complexity(); }

int SelectClipRgn(HDC hdc, HRGN hrgn) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return ERROR;
  // No region removes the clip altogether. An empty region is different: it stays set and clips
  // everything away.
  if (!hrgn) {
    dc->st.has_clip = false;
    dc->st.clip = Region();
    return ClipResult(*dc);
  }
  auto r = FindRegion(hrgn);
  if (!r) return ERROR;
  dc->st.has_clip = true;
  dc->st.clip = r->rgn;  // a copy: the region stays the caller's
  return ClipResult(*dc);
}

static int CombineClipRect(HDC hdc, int left, int top, int right, int bottom, int mode) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return ERROR;
  // With no clip set, the DC's whole area is the starting point, so that excluding has something
  // to cut from. In an area of 100 by 50, excluding 0,0,100,10 leaves 0,10,100,50.
  Region current = dc->st.has_clip ? dc->st.clip : Region::FromRect(DcArea(*dc));
  // The rectangle is converted with the origins of this moment; moving them later does not move
  // the stored clip.
  dc->st.clip = Region::Combine(current, Region::FromRect(LogicalToDcDevice(*dc, left, top, right, bottom)), mode);
  dc->st.has_clip = true;
  return ClipResult(*dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return CombineClipRect(hdc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return CombineClipRect(hdc, left, top, right, bottom, RGN_DIFF);
}

int GetClipBox(HDC hdc, LPRECT lprect) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc || !lprect) return ERROR;
  Region c = dc->Clip();
  RECT b = c.Box();
  // Back to logical coordinates.
  POINT o = dc->ToDevice(0, 0);
  // The box is moved back by the place where logical (0, 0) falls: if that is (30, 40), a box of
  // 30,40,130,90 becomes 0,0,100,50. An empty box has no place and is left as it is.
  if (!c.Empty()) OffsetRect(&b, -o.x, -o.y);
  *lprect = b;
  return c.Complexity();
}

int GetClipRgn(HDC hdc, HRGN hrgn) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  auto r = FindRegion(hrgn);
  if (!dc || !r) return -1;
  // Only a clip set by the program is reported, not the visible area. Without one the caller's
  // region stays unchanged and the result is 0, distinct from -1 for a bad handle.
  if (!dc->st.has_clip) return 0;
  // The region gets a copy, in the DC's device coordinates, so changing it later does not affect
  // the DC.
  r->rgn = dc->st.clip;
  return 1;
}
