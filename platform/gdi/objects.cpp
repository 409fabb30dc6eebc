// The GDI object table: handles, stock objects, selecting, deleting and
// describing objects; brushes, pens and palettes.
#include <string.h>

#include <map>

#include "core/utf.h"
#include "gdi/gdi.h"

namespace hu::gdi {
namespace {

// The map and the arrays hold shared references to the same objects. The map answers handle
// lookups; the arrays give direct access by stock or colour index and keep their objects alive on
// their own.
struct Table {
  std::map<uintptr_t, std::shared_ptr<Object>> objects;
  // Handles are never reused, so a stale handle finds nothing. They start
  // above the values (HBRUSH)(COLOR_x + 1) that FillRect also takes.
  uintptr_t next = 0x10000;
  // Indexed by the stock constants, up to DEFAULT_GUI_FONT. Slots that TheTable does not fill stay
  // null, and GetStockObject answers NULL for them.
  std::shared_ptr<Object> stock[DEFAULT_GUI_FONT + 1];
  std::shared_ptr<BitmapObj> default_bitmap;
  // Filled on demand by BrushOf and GetSysColorBrush. A brush made by BrushOf has no handle until
  // GetSysColorBrush is asked for the same colour.
  std::shared_ptr<BrushObj> sys_brushes[COLOR_STATICTEXT + 1];
};

std::shared_ptr<BrushObj> MakeBrush(UINT style, COLORREF c) {
  auto b = std::make_shared<BrushObj>();
  b->style = style;
  b->color = c;
  return b;
}

std::shared_ptr<PenObj> MakePen(UINT style, int width, COLORREF c) {
  auto p = std::make_shared<PenObj>();
  p->style = style;
  p->width = width;
  p->color = c;
  return p;
}

std::shared_ptr<FontObj> MakeFont(const char16_t* face, LONG height, LONG weight) {
  auto f = std::make_shared<FontObj>();
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  // lf starts zeroed, so copying at most LF_FACESIZE - 1 units leaves the terminator in place
  // however long the name is. The factor 2 turns UTF-16 units into bytes.
  size_t n = Str16Len(face);
  memcpy(f->lf.lfFaceName, face, std::min<size_t>(n, LF_FACESIZE - 1) * 2);
  return f;
}

// Takes the table as a parameter because TheTable's own initialiser calls it: going through
// TheTable() there would re-enter a static that is still being built. Handles step by 4, so the
// first two are 0x10000 and 0x10004.
HGDIOBJ AddLocked(Table& t, std::shared_ptr<Object> obj) {
  uintptr_t h = t.next;
  t.next += 4;
  obj->handle = reinterpret_cast<HGDIOBJ>(h);
  t.objects[h] = std::move(obj);
  return reinterpret_cast<HGDIOBJ>(h);
}

// Builds the table on first use, stock objects included. It is allocated with new and not freed,
// so it stays usable while other statics are destroyed at exit. Nothing called from the
// initialiser, NewBitmap included, may come back here.
Table& TheTable() {
  static Table* t = [] {
    auto* t = new Table;
    // Sets the stock flag that makes DeleteObject leave the object alone, then stores it both
    // under its stock index and under a fresh handle.
    auto add_stock = [t](int i, std::shared_ptr<Object> o) {
      o->stock = true;
      t->stock[i] = o;
      AddLocked(*t, o);
    };
    add_stock(WHITE_BRUSH, MakeBrush(BS_SOLID, RGB(255, 255, 255)));
    add_stock(LTGRAY_BRUSH, MakeBrush(BS_SOLID, RGB(192, 192, 192)));
    add_stock(GRAY_BRUSH, MakeBrush(BS_SOLID, RGB(128, 128, 128)));
    add_stock(DKGRAY_BRUSH, MakeBrush(BS_SOLID, RGB(64, 64, 64)));
    add_stock(BLACK_BRUSH, MakeBrush(BS_SOLID, RGB(0, 0, 0)));
    add_stock(NULL_BRUSH, MakeBrush(BS_NULL, 0));
    add_stock(WHITE_PEN, MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
    add_stock(BLACK_PEN, MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
    add_stock(NULL_PEN, MakePen(PS_NULL, 1, 0));
    // The system font: the face the unit shows its texts in, 16 pixels.
    add_stock(SYSTEM_FONT, MakeFont(u"Gulim", -16, FW_NORMAL));
    add_stock(DEFAULT_GUI_FONT, MakeFont(u"Gulim", -16, FW_NORMAL));
    add_stock(ANSI_VAR_FONT, MakeFont(u"Gulim", -16, FW_NORMAL));
    add_stock(DEVICE_DEFAULT_FONT, MakeFont(u"Gulim", -16, FW_NORMAL));
    add_stock(OEM_FIXED_FONT, MakeFont(u"DejaVu Sans Mono", -16, FW_NORMAL));
    add_stock(ANSI_FIXED_FONT, MakeFont(u"DejaVu Sans Mono", -16, FW_NORMAL));
    add_stock(SYSTEM_FIXED_FONT, MakeFont(u"DejaVu Sans Mono", -16, FW_NORMAL));
    auto pal = std::make_shared<PaletteObj>();
    // The 20 colours a display palette always holds.
    static const uint32_t kSystemColors[20] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
        0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The constants are 0x00RRGGBB, so 0xA6CAF0 becomes red 0xA6, green 0xCA, blue 0xF0.
    for (uint32_t c : kSystemColors)
      pal->entries.push_back(PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
    add_stock(DEFAULT_PALETTE, pal);
    // Shared by the memory DCs that have no other bitmap selected. It needs a handle so that
    // SelectObject can return it as the previous bitmap and a program can select it back.
    t->default_bitmap = NewBitmap(1, 1, 1, true);
    t->default_bitmap->stock = true;
    AddLocked(*t, t->default_bitmap);
    return t;
  }();
  return *t;
}

}  // namespace

// Recursive because calls nest: SelectObject, for one, holds the lock while it calls
// SelectPalette, which takes it again.
std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}

// Like Find, RemoveObject, SetDefaultObjects and BrushOf, this takes no lock itself; the caller
// must hold Lock() while it touches the table.
HGDIOBJ AddObject(std::shared_ptr<Object> obj) { return AddLocked(TheTable(), std::move(obj)); }

// Returns a counted reference, so the object outlives a removal from the table while the caller
// still works on it. That reference also counts in DeleteObject's use_count test.
std::shared_ptr<Object> Find(HGDIOBJ h) {
  Table& t = TheTable();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

// Drops the table's reference and nothing more: the object is destroyed when its last holder lets
// go. An unknown handle changes nothing.
void RemoveObject(HGDIOBJ h) { TheTable().objects.erase(reinterpret_cast<uintptr_t>(h)); }

void SetDefaultObjects(DcState& st, bool memory) {
  Table& t = TheTable();
  st.brush = std::static_pointer_cast<BrushObj>(t.stock[WHITE_BRUSH]);
  st.pen = std::static_pointer_cast<PenObj>(t.stock[BLACK_PEN]);
  st.font = std::static_pointer_cast<FontObj>(t.stock[SYSTEM_FONT]);
  st.palette = std::static_pointer_cast<PaletteObj>(t.stock[DEFAULT_PALETTE]);
  // Window and screen DCs draw on a surface, so their bitmap is null; code that reads st.bitmap
  // has to allow for that.
  st.bitmap = memory ? t.default_bitmap : nullptr;
}

// Values from 1 to COLOR_STATICTEXT + 1 name a system colour rather than a table handle: 6 means
// slot 5. The range cannot clash with real handles, which start at 0x10000. Zero falls through to
// the lookup and finds nothing.
std::shared_ptr<BrushObj> BrushOf(HBRUSH h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v >= 1 && v <= COLOR_STATICTEXT + 1) {
    Table& t = TheTable();
    auto& b = t.sys_brushes[v - 1];
    // GetSysColor is asked once for a slot; later calls return the same brush with the colour it
    // got then.
    if (!b) b = MakeBrush(BS_SOLID, GetSysColor(static_cast<int>(v - 1)));
    return b;
  }
  return FindAs<BrushObj>(h, Kind::kBrush);
}

}  // namespace hu::gdi

using namespace hu::gdi;

HGDIOBJ GetStockObject(int i) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Table& t = TheTable();
  if (i < 0 || i > DEFAULT_GUI_FONT || !t.stock[i]) return NULL;
  return t.stock[i]->handle;
}

HBRUSH GetSysColorBrush(int nIndex) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (nIndex < 0 || nIndex > COLOR_STATICTEXT) return NULL;
  Table& t = TheTable();
  auto& b = t.sys_brushes[nIndex];
  if (!b) b = MakeBrush(BS_SOLID, GetSysColor(nIndex));
  // BrushOf may have made this brush without a handle, so registration is tested apart from
  // creation. It happens once, and later calls return the same handle. The stock flag keeps
  // DeleteObject from removing a brush that callers share.
  if (!b->handle) {
    b->stock = true;
    AddLocked(t, b);
  }
  return static_cast<HBRUSH>(b->handle);
}

DWORD GetObjectType(HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto o = Find(h);
  if (!o) return 0;
  // Kind has one value for all DCs, so memory DCs are told apart by their type. The other kinds
  // have the OBJ_ constants as their values and can be returned directly.
  if (o->kind == Kind::kDc && static_cast<DcObj*>(o.get())->type == DcObj::Type::kMemory) return OBJ_MEMDC;
  return static_cast<DWORD>(o->kind);
}

// An idle bitmap has a use count of 2: the table's reference and the local `o`. A third means a DC
// holds it, in its current state or in a saved one. Pattern brushes do not add to the count, since
// they keep a copy.
BOOL DeleteObject(HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto o = Find(h);
  if (!o || o->kind == Kind::kDc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Comes before the bitmap test, so that deleting the default bitmap reports success even while
  // DCs hold it.
  if (o->stock) return TRUE;
  // A bitmap still selected into a DC stays (the DC draws on it); the other
  // objects go from the table and live on in the DCs that hold them.
  if (o->kind == Kind::kBitmap && o.use_count() > 2) return FALSE;
  RemoveObject(h);
  return TRUE;
}

// Puts the object in the DC's state and returns the handle of the one it replaces, which the
// caller can select back later. The DC shares ownership from then on, so a brush, pen or font may
// be deleted while selected.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  auto o = Find(h);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  HGDIOBJ prev = NULL;
  switch (o->kind) {
    case Kind::kBrush:
      prev = dc->st.brush->handle;
      dc->st.brush = std::static_pointer_cast<BrushObj>(o);
      break;
    case Kind::kPen:
      prev = dc->st.pen->handle;
      dc->st.pen = std::static_pointer_cast<PenObj>(o);
      break;
    case Kind::kFont:
      prev = dc->st.font->handle;
      dc->st.font = std::static_pointer_cast<FontObj>(o);
      break;
    case Kind::kBitmap:
      // Must come before the next line: on other DCs st.bitmap is null and reading its handle
      // would crash.
      if (dc->type != DcObj::Type::kMemory) return NULL;
      prev = dc->st.bitmap->handle;
      dc->st.bitmap = std::static_pointer_cast<BitmapObj>(o);
      break;
    case Kind::kRegion:
      // For a region the result is SelectClipRgn's integer code widened to handle size, not a
      // handle to select back.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    case Kind::kPalette:
      return SelectPalette(hdc, static_cast<HPALETTE>(h), FALSE);
    default:
      return NULL;
  }
  return prev;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return NULL;
  switch (type) {
    case OBJ_BRUSH: return dc->st.brush->handle;
    case OBJ_PEN: return dc->st.pen->handle;
    case OBJ_FONT: return dc->st.font->handle;
    case OBJ_PAL: return dc->st.palette->handle;
    case OBJ_BITMAP: return dc->st.bitmap ? dc->st.bitmap->handle : NULL;
  }
  return NULL;
}

int GetObject(HGDIOBJ h, int c, LPVOID pv) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto o = Find(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Common ending for the kinds below. A null buffer asks for the full size; otherwise at most `c`
  // bytes are copied and their number returned, so a 10-byte buffer for a font gets the first 10
  // bytes of its LOGFONTW. A zero or negative `c` gives 0.
  auto give = [&](const void* data, int size) {
    if (!pv) return size;
    int n = std::min(c, size);
    if (n <= 0) return 0;
    memcpy(pv, data, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::kBitmap: {
      auto* b = static_cast<BitmapObj*>(o.get());
      DIBSECTION ds = {};
      ds.dsBm.bmWidth = b->px.width;
      ds.dsBm.bmHeight = b->px.height;
      ds.dsBm.bmWidthBytes = b->px.stride;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(b->px.bpp);
      ds.dsBm.bmBits = b->dib ? b->px.bits : nullptr;
      // Plain bitmaps, and DIB sections asked for with a buffer too small for a DIBSECTION, get
      // the BITMAP part alone. With a null buffer a DIB section reports the larger size.
      if (!b->dib || (pv && c < static_cast<int>(sizeof(DIBSECTION)))) return give(&ds.dsBm, sizeof(BITMAP));
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = b->px.width;
      // The sign carries the row order: a 480-row picture stored top-down reports -480.
      ds.dsBmih.biHeight = b->px.bottom_up ? b->px.height : -b->px.height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = static_cast<WORD>(b->px.bpp);
      ds.dsBmih.biCompression = b->px.masks[0] ? BI_BITFIELDS : BI_RGB;
      ds.dsBmih.biSizeImage = static_cast<DWORD>(b->px.stride * b->px.height);
      ds.dsBmih.biClrUsed = static_cast<DWORD>(b->px.table.size());
      memcpy(ds.dsBitfields, b->px.masks, sizeof(ds.dsBitfields));
      return give(&ds, sizeof(DIBSECTION));
    }
    case Kind::kFont:
      return give(&static_cast<FontObj*>(o.get())->lf, sizeof(LOGFONTW));
    case Kind::kPen: {
      auto* p = static_cast<PenObj*>(o.get());
      LOGPEN lp = {p->style, POINT{p->width, 0}, p->color};
      return give(&lp, sizeof(lp));
    }
    case Kind::kBrush: {
      auto* b = static_cast<BrushObj*>(o.get());
      LOGBRUSH lb = {b->style, b->color, 0};
      return give(&lb, sizeof(lb));
    }
    case Kind::kPalette: {
      // A palette is described by its entry count alone, as a WORD; CreatePalette's limit of 256
      // entries fits in it.
      WORD n = static_cast<WORD>(static_cast<PaletteObj*>(o.get())->entries.size());
      return give(&n, sizeof(n));
    }
    default:
      return 0;
  }
}

HBRUSH CreateSolidBrush(COLORREF color) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // The mask drops the COLORREF's top byte, which can carry flags such as PALETTERGB's: 0x020000FF
  // is stored as 0x000000FF, plain red.
  return static_cast<HBRUSH>(AddObject(MakeBrush(BS_SOLID, color & 0xFFFFFF)));
}

HBRUSH CreateBrushIndirect(CONST LOGBRUSH* plbrush) {
  if (!plbrush) return NULL;
  // For this style lbHatch holds a bitmap handle instead of a hatch number.
  if (plbrush->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Hatches are drawn solid: nothing on the unit uses them.
  UINT style = plbrush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  return static_cast<HBRUSH>(AddObject(MakeBrush(style, plbrush->lbColor & 0xFFFFFF)));
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto src = FindBitmap(hbm);
  if (!src) return NULL;
  // The brush keeps its own copy: the bitmap may be deleted afterwards.
  auto copy = std::make_shared<BitmapObj>();
  copy->px = src->px;
  // `bits` is the lowest address whichever way the rows run, since Row() only adds offsets from 0
  // to height - 1 strides. One block of stride * height bytes therefore covers the picture in
  // either order.
  copy->storage.assign(src->px.bits, src->px.bits + static_cast<size_t>(src->px.stride) * src->px.height);
  // The copied view still points at the source's pixels, so it must be aimed at the new storage
  // once that has been filled.
  copy->px.bits = copy->storage.data();
  auto b = MakeBrush(BS_PATTERN, 0);
  b->pattern = copy;
  return static_cast<HBRUSH>(AddObject(b));
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Widths of zero or less become 1, so a pen has at least one pixel of width.
  return static_cast<HPEN>(AddObject(MakePen(static_cast<UINT>(iStyle), std::max(1, cWidth), color & 0xFFFFFF)));
}

HPEN CreatePenIndirect(CONST LOGPEN* plpen) {
  if (!plpen) return NULL;
  // lopnWidth is a POINT of which x alone is the width. CreatePen does the locking, clamping and
  // masking.
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HPALETTE CreatePalette(CONST LOGPALETTE* plpal) {
  if (!plpal || plpal->palNumEntries == 0 || plpal->palNumEntries > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto p = std::make_shared<PaletteObj>();
  p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return static_cast<HPALETTE>(AddObject(p));
}

// bForceBkgd has no effect here. The DC shares ownership of the palette, so later
// SetPaletteEntries calls on it reach the DC as well.
HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  auto p = FindAs<PaletteObj>(hPal, Kind::kPalette);
  if (!dc || !p) return NULL;
  HPALETTE prev = static_cast<HPALETTE>(dc->st.palette->handle);
  dc->st.palette = p;
  return prev;
}

// True-colour surfaces have no hardware palette: realising maps nothing.
UINT RealizePalette(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc) return GDI_ERROR;
  return 0;
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto p = FindAs<PaletteObj>(hpal, Kind::kPalette);
  if (!p) return 0;
  // Without a buffer the answer is the palette's full size, whatever range was asked for.
  if (!pPalEntries) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  // Stops at the palette's end: asking for 10 entries from 250 of a 256-entry palette copies 6 and
  // returns 6.
  for (; n < cEntries && iStart + n < p->entries.size(); n++) pPalEntries[n] = p->entries[iStart + n];
  return n;
}

// Overwrites existing entries and does not grow the palette; what lies past its end is dropped,
// and the count returned shows how many were written.
UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, CONST PALETTEENTRY* pPalEntries) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto p = FindAs<PaletteObj>(hpal, Kind::kPalette);
  if (!p || !pPalEntries) return 0;
  UINT n = 0;
  for (; n < cEntries && iStart + n < p->entries.size(); n++) p->entries[iStart + n] = pPalEntries[n];
  return n;
}

// The screen is true colour; its "system palette" is a 256-entry 3-3-2
// colour cube, the same for every caller, so code that reads it gets
// stable answers.
UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  if (!pPalEntries) return 256;
  UINT n = 0;
  for (; n < cEntries && iStart + n < 256; n++) {
    UINT i = iStart + n;
    // The index bits are RRRGGGBB, and each field is stretched to 0-255. Index 37 (001 001 01)
    // gives red 1 * 255 / 7 = 36, green 36 and blue 1 * 255 / 3 = 85; index 255 gives white.
    pPalEntries[n] = PALETTEENTRY{BYTE(((i >> 5) & 7) * 255 / 7), BYTE(((i >> 2) & 7) * 255 / 7),
                                  BYTE((i & 3) * 255 / 3), 0};
  }
  return n;
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto p = FindAs<PaletteObj>(h, Kind::kPalette);
  if (!p) return CLR_INVALID;
  std::vector<uint32_t> table;
  // Repacks the entries as 0x00RRGGBB, the order NearestIndex compares in and RgbOf produces. The
  // table keeps the palette's order, so the index found is the palette index.
  for (auto& e : p->entries) table.push_back((uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue);
  return static_cast<UINT>(NearestIndex(table, RgbOf(color)));
}
