#include "gdi/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <tuple>

#include "core/log.h"
#include "core/utf.h"

namespace hu::gdi {
namespace {

std::atomic<bool> g_test_for_all{false};
std::atomic<uint64_t> g_rasterized{0};

// A font's em is at most this many pixels: taller than any surface the unit
// draws on, and well within what the rasterizer scales a face to. A taller
// one is made at this size, its metrics with it, so that they hold in
// their types whatever height was asked.
constexpr int64_t kMaxEm = 16384;
// The glyphs of a font up to this size are rasterized whole once and kept;
// those of a larger one at each drawing, only where they are drawn.
constexpr int kKeptWhole = 256;

// The box a glyph covers, in pixels from the pen position and y down from
// the baseline, cut to `within`; false when nothing of it is inside.
bool Cut(int left, int top, int width, int height, const RECT& within, RECT* out) {
  const int64_t x0 = std::max<int64_t>(left, within.left), x1 = std::min<int64_t>(int64_t(left) + width, within.right);
  const int64_t y0 = std::max<int64_t>(-int64_t(top), within.top);
  const int64_t y1 = std::min<int64_t>(-int64_t(top) + height, within.bottom);
  if (x0 >= x1 || y0 >= y1) return false;
  *out = RECT{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)};
  return true;
}

const char16_t kTestFace[] = u"HuTestFont";

// The faces a unit draws with, and only these: the matcher knows no other
// file, so a unit measures and draws the same on every machine whatever the
// host has installed, and the order here settles every tie. The packages of
// scripts/install-deps.sh put them here; a missing one is left out.
const char* const kFaceFiles[] = {
    "/usr/share/fonts/truetype/unfonts-core/UnDinaru.ttf",
    "/usr/share/fonts/truetype/unfonts-core/UnDinaruBold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
    "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

// What stands in for the system's face and for any name not installed:
// UnDinaru's Latin letters and digits are as narrow as the unit's own face's,
// so the screens' texts fit the places laid out for them at their own sizes
// (the wider Korean faces cut "NUM/SYM", the clocks and the disc times);
// DejaVu Sans carries Arabic and Hebrew, NanumGothic any Hangul UnDinaru
// lacks.
const char* const kDefaultFamilies[] = {"UnDinaru", "DejaVu Sans", "NanumGothic"};

// The names the programs ask for and the free faces that take their place.
struct Alias {
  const char16_t* name;
  const char* family;
};
const Alias kAliases[] = {
    {u"\uAD74\uB9BC", "UnDinaru"},  // Gulim, the unit's own face
    {u"\uAD74\uB9BC\uCCB4", "UnDinaru"},
    {u"\uB3CB\uC6C0", "UnDinaru"},
    {u"\uB3CB\uC6C0\uCCB4", "UnDinaru"},
    {u"\uBC14\uD0D5", "UnDinaru"},
    {u"Gulim", "UnDinaru"},
    {u"GulimChe", "UnDinaru"},
    {u"Dotum", "UnDinaru"},
    {u"DotumChe", "UnDinaru"},
    {u"Batang", "UnDinaru"},
    {u"System", "UnDinaru"},
    {u"Arial", "Liberation Sans"},  // the same advances, letter for letter
    {u"Times New Roman", "Liberation Serif"},
    {u"Courier New", "Liberation Mono"},
    {u"Tahoma", "Tahoma"},
};

bool IsName(const std::u16string& name, const char16_t* want) {
  if (name.size() != Str16Len(want)) return false;
  for (size_t i = 0; i < name.size(); i++) {
    char16_t a = name[i], b = want[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// A matcher of its own, holding only kFaceFiles: neither the host's
// configuration nor its fonts take part.
FcConfig* Matcher() {
  static FcConfig* config = [] {
    FcConfig* c = FcConfigCreate();
    if (!c) return c;
    for (const char* file : kFaceFiles)
      if (access(file, R_OK) == 0) FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(file));
    return c;
  }();
  return config;
}

struct FaceRef {
  std::string file;
  int index = 0;
};

// The faces for a face name, best first; each after the first only for
// the characters the ones before it lack.
std::vector<FaceRef> MatchFaces(const std::u16string& name, bool bold, bool italic) {
  std::vector<FaceRef> out;
  FcConfig* config = Matcher();
  if (!config) return out;
  FcPattern* p = FcPatternCreate();
  const char* alias = nullptr;
  for (const Alias& a : kAliases)
    if (IsName(name, a.name)) alias = a.family;
  std::string asked = alias ? alias : ToUtf8(name);
  if (!asked.empty()) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(asked.c_str()));
  for (const char* family : kDefaultFamilies)
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  if (FcFontSet* set = FcFontSort(config, p, FcTrue, nullptr, &result)) {
    for (int i = 0; i < set->nfont; i++) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      out.push_back(FaceRef{reinterpret_cast<const char*>(file), index});
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(p);
  return out;
}

// The face's cell in its design units, and the part of it above the
// baseline: the platform's cell is the face's Windows ascent and descent,
// which FreeType's own ascender may not follow (it takes the typographic
// ascender of a face that asks for it).
long CellUnits(FT_Face face, long* ascent) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    return static_cast<long>(os2->usWinAscent) + os2->usWinDescent;
  }
  *ascent = face->ascender;
  return static_cast<long>(face->ascender) - face->descender;
}

// A face file opened once per size in use (a FreeType face holds one size).
// Never destroyed, as the fonts made of them.
FT_Face OpenFace(const FaceRef& ref, int pixel_size) {
  static auto& faces = *new std::map<std::tuple<std::string, int, int>, FT_Face>();
  auto key = std::make_tuple(ref.file, ref.index, pixel_size);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (Library() && FT_New_Face(Library(), ref.file.c_str(), ref.index, &face) != 0) face = nullptr;
  if (face && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    FT_Done_Face(face);
    face = nullptr;
  }
  faces[key] = face;
  return face;
}

// The built-in test font: every visible character is a solid box in a
// fixed cell, so layouts measured with it are the same on every machine.
class TestFont : public Font {
 public:
  explicit TestFont(int cell) {
    test = true;
    descent = cell / 5;
    ascent = cell - descent;
    advance_ = (cell + 1) / 2;
    ave_width = max_width = advance_;
    box_.advance = advance_;
    box_.left = 1;
    box_.width = std::max(1, advance_ - 2);
    box_.top = ascent - cell / 5;
    box_.height = std::max(1, box_.top);
    if (cell <= kKeptWhole) {
      box_.coverage.assign(static_cast<size_t>(box_.width) * box_.height, 255);
      g_rasterized += box_.coverage.size();
    }
    blank_.advance = advance_;
  }
  int AdvanceOf(char32_t c) override { return c == u'\r' || c == u'\n' ? 0 : advance_; }
  const Glyph& GlyphWithin(char32_t c, const RECT& within) override {
    if (c == u'\r' || c == u'\n') return none_;
    if (c <= 0x20) return blank_;
    if (!box_.coverage.empty()) return box_;
    part_ = blank_;
    RECT r;
    if (!Cut(box_.left, box_.top, box_.width, box_.height, within, &r)) return part_;
    part_.left = r.left;
    part_.top = -r.top;
    part_.width = r.right - r.left;
    part_.height = r.bottom - r.top;
    part_.coverage.assign(static_cast<size_t>(part_.width) * part_.height, 255);
    g_rasterized += part_.coverage.size();
    return part_;
  }

 private:
  int advance_ = 0;
  Glyph box_, blank_, none_, part_;
};

// The faces after the first are opened when a character first needs them:
// most texts never do, and opening every face the matcher lists took longer
// than the drawing.
class FreeTypeFont : public Font {
 public:
  // `cell`: the cell height asked for (a positive height), 0 for a font
  // asked by its character height.
  FreeTypeFont(FT_Face first, std::vector<FaceRef> rest, int pixel_size, int cell, bool mono)
      : faces_{first}, rest_(std::move(rest)), pixel_size_(pixel_size), mono_(mono) {
    const FT_Size_Metrics& m = faces_[0]->size->metrics;
    long ascent_units = 0, cell_units = CellUnits(faces_[0], &ascent_units);
    const long em_units = faces_[0]->units_per_EM;
    if (cell > 0 && cell_units > 0) {
      ascent = static_cast<int>((ascent_units * cell + cell_units / 2) / cell_units);
      descent = cell - ascent;
    } else if (em_units > 0 && (ascent_units != faces_[0]->ascender ||
                                cell_units != faces_[0]->ascender - faces_[0]->descender)) {
      ascent = static_cast<int>((ascent_units * pixel_size + em_units - 1) / em_units);
      descent = static_cast<int>(((cell_units - ascent_units) * pixel_size + em_units - 1) / em_units);
    } else {
      ascent = static_cast<int>((m.ascender + 63) >> 6);
      descent = static_cast<int>((-m.descender + 63) >> 6);
    }
    internal_leading = std::max(0, height() - static_cast<int>(m.y_ppem));
    max_width = static_cast<int>((m.max_advance + 63) >> 6);
    ave_width = AdvanceOf(U'x');
  }
  int AdvanceOf(char32_t c) override {
    auto it = advances_.find(c);
    if (it != advances_.end()) return it->second;
    int a = 0;
    FT_Face face = nullptr;
    FT_UInt index = 0;
    if (Find(c, &face, &index) && FT_Load_Glyph(face, index, LoadFlags()) == 0)
      a = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    advances_[c] = a;
    return a;
  }
  const Glyph& GlyphWithin(char32_t c, const RECT& within) override {
    return pixel_size_ <= kKeptWhole ? Whole(c) : Part(c, within);
  }

 private:
  FT_Int32 LoadFlags() const { return mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL; }

  // The face that has `c` (the first, or the next that has it) and its
  // glyph there; false for a line end, drawn as nothing.
  bool Find(char32_t c, FT_Face* face, FT_UInt* index) {
    if (c == U'\r' || c == U'\n') return false;
    *face = faces_[0];
    *index = FT_Get_Char_Index(*face, c);
    for (size_t i = 1; *index == 0 && (i < faces_.size() || OpenNext()); i++) {
      if (FT_UInt there = FT_Get_Char_Index(faces_[i], c)) {
        *face = faces_[i];
        *index = there;
      }
    }
    return true;
  }

  // The whole glyph, rasterized once and kept.
  const Glyph& Whole(char32_t c) {
    auto it = cache_.find(c);
    if (it != cache_.end()) return it->second;
    Glyph& g = cache_[c];
    FT_Face face = nullptr;
    FT_UInt index = 0;
    if (!Find(c, &face, &index) || FT_Load_Glyph(face, index, FT_LOAD_RENDER | LoadFlags()) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    Take(slot->bitmap, &g);
    return g;
  }

  // The part of the glyph inside `within`, rasterized now: the outline is
  // moved so that the part's bottom-left corner is the bitmap's.
  const Glyph& Part(char32_t c, const RECT& within) {
    part_ = Glyph{};
    part_.advance = AdvanceOf(c);
    FT_Face face = nullptr;
    FT_UInt index = 0;
    if (!Find(c, &face, &index) || FT_Load_Glyph(face, index, LoadFlags() | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return part_;
    FT_Outline* outline = &face->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    const long left = box.xMin >> 6, right = (box.xMax + 63) >> 6;
    const long bottom = box.yMin >> 6, top = (box.yMax + 63) >> 6;
    RECT r;
    if (!Cut(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
             static_cast<int>(top - bottom), within, &r))
      return part_;
    FT_Bitmap bitmap{};
    bitmap.width = static_cast<unsigned>(r.right - r.left);
    bitmap.rows = static_cast<unsigned>(r.bottom - r.top);
    bitmap.pitch = mono_ ? static_cast<int>((bitmap.width + 7) / 8) : static_cast<int>(bitmap.width);
    bitmap.pixel_mode = mono_ ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    std::vector<uint8_t> buffer(static_cast<size_t>(bitmap.pitch) * bitmap.rows, 0);
    bitmap.buffer = buffer.data();
    FT_Outline_Translate(outline, -static_cast<FT_Pos>(r.left) * 64, static_cast<FT_Pos>(r.bottom) * 64);
    if (FT_Outline_Get_Bitmap(Library(), outline, &bitmap) != 0) return part_;
    part_.left = r.left;
    part_.top = -r.top;
    Take(bitmap, &part_);
    return part_;
  }

  // A rasterized bitmap's coverage, 0-255 a pixel.
  static void Take(const FT_Bitmap& bitmap, Glyph* g) {
    g->width = static_cast<int>(bitmap.width);
    g->height = static_cast<int>(bitmap.rows);
    g->coverage.assign(static_cast<size_t>(g->width) * g->height, 0);
    for (int y = 0; y < g->height; y++) {
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int x = 0; x < g->width; x++) {
        uint8_t a = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
        g->coverage[static_cast<size_t>(y) * g->width + x] = a;
      }
    }
    g_rasterized += g->coverage.size();
  }

  // The next face of the matcher's list that opens, added to faces_.
  bool OpenNext() {
    while (next_ < rest_.size()) {
      if (FT_Face face = OpenFace(rest_[next_++], pixel_size_)) {
        faces_.push_back(face);
        return true;
      }
    }
    return false;
  }

  std::vector<FT_Face> faces_;  // opened, in the matcher's order
  std::vector<FaceRef> rest_;   // the faces after the first, opened up to next_
  size_t next_ = 0;
  int pixel_size_;
  bool mono_;
  std::map<char32_t, Glyph> cache_;
  std::map<char32_t, int> advances_;
  Glyph part_;
};

}  // namespace

int Font::Measure(const char16_t* s, int n, std::vector<int>* advances) {
  int64_t total = 0;
  if (advances) advances->assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; i++) {
    char32_t c = s[i];
    int at = i;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    int a = AdvanceOf(c);
    if (advances) (*advances)[static_cast<size_t>(at)] = a;
    total += a;
  }
  return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

bool TestFontForAll() { return g_test_for_all.load(); }

void PrepareFaces() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!TestFontForAll()) std::thread([] { Matcher(); }).detach();
  });
}

Font& ResolveFont(const LOGFONTW& lf) {
  // Never destroyed: a thread left running may still draw text while
  // exit() destroys static objects.
  static auto& fonts = *new std::map<std::tuple<std::u16string, LONG, bool, bool, bool, bool>, std::unique_ptr<Font>>();
  std::u16string name(lf.lfFaceName, Str16Len(lf.lfFaceName) < LF_FACESIZE ? Str16Len(lf.lfFaceName) : LF_FACESIZE);
  bool test = TestFontForAll() || IsName(name, kTestFace);
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  // In 64 bits: the height of LONG_MIN has no positive LONG.
  const int64_t height = lf.lfHeight == 0 ? -16 : lf.lfHeight;
  auto key = std::make_tuple(test ? std::u16string(kTestFace) : name, height, bold, italic, mono, test);
  auto it = fonts.find(key);
  if (it == fonts.end()) {
    std::unique_ptr<Font> f;
    if (!test) {
      std::vector<FaceRef> refs = MatchFaces(name, bold, italic);
      // A negative height is the character (em) height; a positive one the
      // cell height, which the first face's ascent and descent share: the
      // em is the part of it the face's design gives, and the cell is the
      // height asked, whatever the rounding of each part.
      int64_t px = std::min(height < 0 ? -height : height, kMaxEm);
      int64_t cell = 0;
      FT_Face probe = refs.empty() ? nullptr : OpenFace(refs[0], 100);
      if (probe && height > 0) {
        long ascent_units = 0, cell_units = CellUnits(probe, &ascent_units);
        if (cell_units > 0 && probe->units_per_EM > 0) {
          px = std::max<int64_t>(1, (height * probe->units_per_EM + cell_units / 2) / cell_units);
          cell = height;
          if (px > kMaxEm) {
            px = kMaxEm;
            cell = kMaxEm * cell_units / probe->units_per_EM;
          }
        }
      }
      size_t first = 0;
      FT_Face face = nullptr;
      while (first < refs.size() && !(face = OpenFace(refs[first], static_cast<int>(px)))) first++;
      if (face)
        f = std::make_unique<FreeTypeFont>(face, std::vector<FaceRef>(refs.begin() + first + 1, refs.end()),
                                           static_cast<int>(px), static_cast<int>(cell), mono);
      else LogText("gdi: no font faces installed; drawing with the test font\n");
    }
    if (!f) f = std::make_unique<TestFont>(static_cast<int>(std::min(height < 0 ? -height : height, kMaxEm)));
    f->lf = lf;
    it = fonts.emplace(key, std::move(f)).first;
  }
  return *it->second;
}

int DrawGlyphs(DcObj& dc, Font& f, int x, int baseline, const char16_t* s, int n, uint32_t rgb, const Region& clip,
               const int* dx) {
  Pixels* t = dc.Target();
  // Where anything can be drawn: a glyph is rasterized only there.
  RECT bounds = clip.Box();
  if (t) {
    bounds.left = std::max<LONG>(bounds.left, 0);
    bounds.top = std::max<LONG>(bounds.top, 0);
    bounds.right = std::min<LONG>(bounds.right, t->width);
    bounds.bottom = std::min<LONG>(bounds.bottom, t->height);
  }
  auto held = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  int64_t pen = x;
  for (int i = 0; i < n; i++) {
    char32_t c = s[i];
    int at = i;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    const RECT within{held(bounds.left - pen), held(int64_t(bounds.top) - baseline), held(bounds.right - pen),
                      held(int64_t(bounds.bottom) - baseline)};
    static const Glyph kNothing;
    const Glyph& g =
        t && within.left < within.right && within.top < within.bottom ? f.GlyphWithin(c, within) : kNothing;
    for (int gy = 0; gy < g.height; gy++) {
      int py = baseline - g.top + gy;
      for (int gx = 0; gx < g.width; gx++) {
        uint32_t a = g.coverage[static_cast<size_t>(gy) * g.width + gx];
        int px = static_cast<int>(pen + g.left + gx);
        if (!a || !clip.Contains(px, py)) continue;
        if (a == 255 || t->mono) {
          if (a >= 128) t->Set(px, py, rgb);
          continue;
        }
        uint32_t d = t->Get(px, py), out = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
          uint32_t fc = (rgb >> sh) & 0xFF, bc = (d >> sh) & 0xFF;
          out |= ((fc * a + bc * (255 - a) + 127) / 255) << sh;
        }
        t->Set(px, py, out);
      }
    }
    pen += dx ? dx[at] : f.AdvanceOf(c);
    if (dx && at != i) pen += dx[i];
  }
  return static_cast<int>(std::clamp<int64_t>(pen - x, INT32_MIN, INT32_MAX));
}

}  // namespace hu::gdi

namespace hu::test {

void UseTestFont(bool on) { gdi::g_test_for_all = on; }

uint64_t GlyphPixelsRasterized() { return gdi::g_rasterized.load(); }

}  // namespace hu::test
