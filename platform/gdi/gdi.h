// The drawing layer's own objects: pixel storage, regions, the GDI objects
// behind HGDIOBJ values and device contexts.
//
// One pixel engine: every drawing call reads and writes pixels as 0x00RRGGBB
// through a Pixels view, whatever the storage format (32-bit surfaces and
// compatible bitmaps, 1-bpp monochrome bitmaps, DIB sections of 1 to 32
// bits). GDI objects are local to the process; one lock serialises the
// calls that touch them.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hu::gdi {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

// 0x00RRGGBB <-> COLORREF (0x00BBGGRR).
inline uint32_t RgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorrefOf(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// A view of stored pixels in any supported format.
struct Pixels {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int bpp = 32;         // 1, 4, 8, 16, 24 or 32
  int stride = 0;       // bytes per stored row
  bool bottom_up = false;
  // A device-dependent monochrome bitmap: blits to and from colour follow
  // the background/text colour rules instead of a colour table.
  bool mono = false;
  std::vector<uint32_t> table;   // colour table (bpp <= 8), 0x00RRGGBB
  uint32_t masks[3] = {0, 0, 0};  // 16/32-bit fields (red, green, blue)

  uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(bottom_up ? height - 1 - y : y) * stride; }
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t rgb);
  // The colour a stored pixel of `rgb` reads back as (nearest table entry,
  // masked fields).
  uint32_t Stored(uint32_t rgb) const;
  bool Is32() const { return bpp == 32 && masks[0] == 0; }
  uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(Row(y)); }
};

int StrideFor(int width, int bpp, int align_bytes);
// Index of the nearest entry of `table` (exact match first).
int NearestIndex(const std::vector<uint32_t>& table, uint32_t rgb);

// A region: non-overlapping rectangles in y-x bands.
struct Region {
  std::vector<RECT> rects;

  static Region FromRect(const RECT& r);
  bool Empty() const { return rects.empty(); }
  RECT Box() const;
  int Complexity() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);
  static Region Combine(const Region& a, const Region& b, int mode);
  Region Intersect(const RECT& r) const;
};

enum class Kind : DWORD {
  kPen = OBJ_PEN,
  kBrush = OBJ_BRUSH,
  kDc = OBJ_DC,
  kPalette = OBJ_PAL,
  kFont = OBJ_FONT,
  kBitmap = OBJ_BITMAP,
  kRegion = OBJ_REGION,
};

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  HGDIOBJ handle = nullptr;
  int selected = 0;  // DCs this object is selected into
};

struct BitmapObj : Object {
  BitmapObj() : Object(Kind::kBitmap) {}
  Pixels px;
  std::vector<uint8_t> storage;
  bool dib = false;  // a DIB section: the program sees px.bits
  // Where the picture came from, for the drawing record.
  HMODULE res_module = nullptr;
  UINT res_id = 0;
};

struct BrushObj : Object {
  BrushObj() : Object(Kind::kBrush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  std::shared_ptr<BitmapObj> pattern;  // BS_PATTERN
};

struct PenObj : Object {
  PenObj() : Object(Kind::kPen) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct FontObj : Object {
  FontObj() : Object(Kind::kFont) {}
  LOGFONTW lf = {};
};

struct PaletteObj : Object {
  PaletteObj() : Object(Kind::kPalette) {}
  std::vector<PALETTEENTRY> entries;
};

struct RegionObj : Object {
  RegionObj() : Object(Kind::kRegion) {}
  Region rgn;
};

// A window's or the screen's pixels, shared with the unit server.
struct Surface {
  ~Surface();
  HWND top = nullptr;  // NULL: the screen
  uint32_t generation = 0;
  void* map = nullptr;
  size_t map_size = 0;
  Pixels px;
};

// What a DC saves and restores.
struct DcState {
  std::shared_ptr<BitmapObj> bitmap;
  std::shared_ptr<BrushObj> brush;
  std::shared_ptr<PenObj> pen;
  std::shared_ptr<FontObj> font;
  std::shared_ptr<PaletteObj> palette;
  COLORREF text = RGB(0, 0, 0);
  COLORREF bk = RGB(255, 255, 255);
  int bk_mode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  int rop2 = R2_COPYPEN;
  int stretch_mode = BLACKONWHITE;
  POINT pos = {0, 0};
  POINT vp_org = {0, 0};
  POINT win_org = {0, 0};
  POINT brush_org = {0, 0};
  bool has_clip = false;
  Region clip;  // device coordinates of the DC
};

struct DcObj : Object {
  enum class Type { kMemory, kWindow, kScreen };
  DcObj() : Object(Kind::kDc) {}
  Type type = Type::kMemory;
  HWND hwnd = nullptr;  // window DCs
  DcState st;
  std::vector<DcState> saved;
  // Window and screen DCs: the surface drawn on, where the DC's (0,0) lies
  // in it and what of it is visible.
  std::shared_ptr<Surface> surface;
  POINT origin = {0, 0};
  SIZE size = {0, 0};  // the window's or screen's size
  Region visible;

  Pixels* Target();
  // Logical -> surface coordinates.
  POINT ToDevice(int x, int y) const {
    return POINT{x - st.win_org.x + st.vp_org.x + origin.x, y - st.win_org.y + st.vp_org.y + origin.y};
  }
  RECT ToDevice(const RECT& r) const;
  // Where drawing may land, in surface coordinates.
  Region Clip();
};

// The lock every GDI call takes.
std::recursive_mutex& Lock();

HGDIOBJ AddObject(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Find(HGDIOBJ h);
template <class T>
std::shared_ptr<T> FindAs(HGDIOBJ h, Kind k) {
  auto o = Find(h);
  if (!o || o->kind != k) return nullptr;
  return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<DcObj> FindDc(HDC h) { return FindAs<DcObj>(h, Kind::kDc); }
inline std::shared_ptr<BitmapObj> FindBitmap(HGDIOBJ h) { return FindAs<BitmapObj>(h, Kind::kBitmap); }
inline std::shared_ptr<RegionObj> FindRegion(HGDIOBJ h) { return FindAs<RegionObj>(h, Kind::kRegion); }
void RemoveObject(HGDIOBJ h);
// A DC's default objects (the stock ones and a 1x1 monochrome bitmap).
void SetDefaultObjects(DcState& st, bool memory);
std::shared_ptr<BrushObj> BrushOf(HBRUSH h);  // also (HBRUSH)(COLOR_x + 1)

// New bitmaps.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp, bool mono);
std::shared_ptr<BitmapObj> NewDib(const BITMAPINFO* bmi, UINT usage, const PaletteObj* pal);
// Reads a BITMAPINFO's format (colour table, masks) into a Pixels view
// without bits. False for a format this layer does not take.
bool DibFormat(const BITMAPINFO* bmi, UINT usage, const PaletteObj* pal, Pixels* out, size_t* image_bytes);
// A 32-bit device bitmap holding a DIB's picture (NULL when `bits_size` is
// short of the image).
HBITMAP CreateBitmapFromDib(const BITMAPINFO* bmi, const void* bits, size_t bits_size);
// The bytes of a packed DIB's header, masks and colour table, checked
// against `size`; 0 when they do not hold up.
size_t PackedDibHeaderBytes(const void* data, size_t size);

// Drawing primitives in surface coordinates, clipped by `clip`.
// A colour written to the target: a solid value or a brush's pattern.
struct Paint {
  bool solid = true;
  uint32_t rgb = 0;
  const Pixels* pattern = nullptr;
  POINT org = {0, 0};
  uint32_t mono_fg = 0, mono_bg = 0xFFFFFF;  // a monochrome pattern's 0 and 1
  uint32_t At(int x, int y) const;
};
Paint BrushPaint(DcObj& dc, const BrushObj& brush);
uint32_t PenRgb(DcObj& dc, COLORREF c);
// The raster operation engine.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
uint32_t Rop2(int code, uint32_t p, uint32_t d);
void FillArea(DcObj& dc, const RECT& device_rect, const Paint& paint, uint8_t rop3);
// A blit source: pixels, and the colours its DC converts with.
struct Source {
  const Pixels* px = nullptr;
  COLORREF bk = RGB(255, 255, 255);  // the source DC's background colour
  int y_first = 0, y_end = 1 << 30;  // picture rows present (SetDIBitsToDevice)
};
// Copies source (sx, sy, sw, sh) onto logical (x, y, w, h) of `dst`, scaled
// by nearest pixel (centre sampling), negative extents mirroring; `key`
// (0x00RRGGBB as the source stores it) leaves those pixels untouched.
bool Blit(DcObj& dst, int x, int y, int w, int h, const Source& src, int sx, int sy, int sw, int sh, DWORD rop,
          const uint32_t* key);
void PlotPixel(DcObj& dc, Region& clip, int x, int y, uint32_t rgb, int rop2);

}  // namespace hu::gdi
