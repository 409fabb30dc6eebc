// Resources of each module: finding and loading them, bitmaps, strings,
// icons and cursors.
#include <string.h>

#include <map>

#include "core/modules.h"
#include "core/utf.h"
#include "gdi/gdi.h"
#include "hu/resource_table.h"

namespace hu {
namespace {

// The entries are borrowed, not copied: the table must stay in memory until it is unregistered.
struct Table {
  const ResourceEntry* entries;
  size_t count;
};

// Guards the module tables, the icons and g_next_icon. The functions here let go of it before they
// take gdi::Lock(), and the other way round, so the two are not held together and cannot deadlock.
std::mutex g_lock;
// Never destroyed: a thread left running may still use it while exit()
// destroys static objects.
std::map<HMODULE, Table>& Modules() {
  static auto* m = new std::map<HMODULE, Table>();
  return *m;
}

// An entry is known either by name or by number: a wanted number matches only entries without a
// name. Text names compare without regard to case, for ASCII letters only.
bool NameMatches(const char16_t* name, uint16_t id, LPCWSTR want) {
  if (IS_INTRESOURCE(want)) return !name && id == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(want));
  std::u16string w = Str16(want);
  if (w.size() > 1 && w[0] == u'#') {  // "#123" names a number
    uint32_t v = 0;
    for (size_t i = 1; i < w.size(); i++) {
      // The range test comes before the multiplication, so v stops growing soon after it passes 16
      // bits and cannot wrap round to a valid id.
      if (w[i] < u'0' || w[i] > u'9' || v > 0xFFFF) return false;
      v = v * 10 + (w[i] - u'0');
    }
    return !name && id == v;
  }
  if (!name) return false;
  std::u16string n = Str16(name);
  if (n.size() != w.size()) return false;
  for (size_t i = 0; i < n.size(); i++) {
    char16_t a = n[i], b = w[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

HMODULE ModuleOrMain(HMODULE m) { return m ? m : MainModule(); }

// Icons: a bitmap each, drawn with magenta transparent.
// Never destroyed, as the tables above.
std::map<uintptr_t, std::shared_ptr<gdi::BitmapObj>>& Icons() {
  static auto* icons = new std::map<uintptr_t, std::shared_ptr<gdi::BitmapObj>>();
  return *icons;
}
// Icon handles start above the cursor handles, which LoadCursor makes from 0x20000 plus an id of
// at most 32650, so the two ranges do not meet.
uintptr_t g_next_icon = 0x30000;

}  // namespace

void RegisterModuleResources(const ResourceEntry* table, size_t count) {
  HMODULE m = ModuleOfAddress(table);
  std::lock_guard<std::mutex> g(g_lock);
  // One table for each module: registering a second one replaces the first.
  Modules()[m] = Table{table, count};
}

void UnregisterModuleResources(const ResourceEntry* table) {
  std::lock_guard<std::mutex> g(g_lock);
  for (auto it = Modules().begin(); it != Modules().end(); ++it) {
    // Found by the table's address, so a table that has since been replaced removes nothing.
    if (it->second.entries == table) {
      Modules().erase(it);
      return;
    }
  }
}

}  // namespace hu

using namespace hu;

HRSRC FindResource(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Modules().find(ModuleOrMain(hModule));
  if (it == Modules().end()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return NULL;
  }
  bool type_seen = false;
  for (size_t i = 0; i < it->second.count; i++) {
    const ResourceEntry& e = it->second.entries[i];
    if (!NameMatches(e.type_name, e.type_id, lpType)) continue;
    // Remembers that the type exists, so that a failed search can report a missing name apart from
    // a missing type.
    type_seen = true;
    // The handle is the address of the table entry itself; EntryOf turns it back.
    if (NameMatches(e.name, e.id, lpName)) return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&e));
  }
  SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return NULL;
}

// The entry behind `res`, when it belongs to `module`.
static const ResourceEntry* EntryOf(HMODULE module, HRSRC res) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Modules().find(ModuleOrMain(module));
  if (it == Modules().end() || !res) return nullptr;
  const ResourceEntry* e = reinterpret_cast<const ResourceEntry*>(res);
  // A handle is read as an entry only when it points into this module's table; one found in
  // another module gives null, and the callers then fail.
  if (e < it->second.entries || e >= it->second.entries + it->second.count) return nullptr;
  return e;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const ResourceEntry* e = EntryOf(hModule, hResInfo);
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return NULL;
  }
  // The handle is the data's own address, which is why LockResource returns its argument and
  // FreeResource has nothing to free.
  return const_cast<unsigned char*>(e->data);
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const ResourceEntry* e = EntryOf(hModule, hResInfo);
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return e->size;
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }
// FALSE is this call's success value in Win32.
BOOL FreeResource(HGLOBAL hResData) { return FALSE; }

// A packed DIB (header, colour table, bits) as a device bitmap: an 8-bit
// one draws through its colour table. NULL for data that does not hold up.
static HBITMAP PackedDibToBitmap(const ResourceEntry* e) {
  size_t header = gdi::PackedDibHeaderBytes(e->data, e->size);
  if (!header) {
    SetLastError(ERROR_INVALID_DATA);
    return NULL;
  }
  return gdi::CreateBitmapFromDib(reinterpret_cast<const BITMAPINFO*>(e->data), e->data + header, e->size - header);
}

HBITMAP LoadBitmap(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  HMODULE module = ModuleOrMain(hInstance);
  HRSRC r = FindResource(module, lpBitmapName, RT_BITMAP);
  const ResourceEntry* e = r ? EntryOf(module, r) : nullptr;
  if (!e) return NULL;
  // Held from creation until the resource id is stored, so other threads that take the lock do not
  // find the bitmap without its origin. RecordBlit reads these two fields.
  std::lock_guard<std::recursive_mutex> g(gdi::Lock());
  HBITMAP h = PackedDibToBitmap(e);
  if (auto b = gdi::FindBitmap(h)) {
    b->res_module = module;
    b->res_id = IS_INTRESOURCE(lpBitmapName) ? static_cast<UINT>(reinterpret_cast<uintptr_t>(lpBitmapName)) : 0;
  }
  return h;
}

int LoadString(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  HMODULE module = ModuleOrMain(hInstance);
  // Strings are stored in blocks of 16, numbered from 1: string 35 is entry 35 & 15 = 3 of block
  // (35 >> 4) + 1 = 3.
  HRSRC r = FindResource(module, MAKEINTRESOURCE((uID >> 4) + 1), RT_STRING);
  const ResourceEntry* e = r ? EntryOf(module, r) : nullptr;
  if (!e || !lpBuffer) return 0;
  // A block holds 16 strings, each a length and that many characters.
  size_t at = 0;
  for (UINT i = 0; i < 16; i++) {
    // Both the length and the text are checked against the resource's size before they are used,
    // so a cut-off block ends the search with 0.
    if (at + 2 > e->size) return 0;
    uint16_t len = static_cast<uint16_t>(e->data[at] | (e->data[at + 1] << 8));
    at += 2;
    if (at + len * 2u > e->size) return 0;
    if (i == (uID & 15)) {
      // A zero length marks an id with no string; it takes the not-found path below, which also
      // empties the buffer.
      if (len == 0) break;
      // The text in the block has no terminating null, so a caller that asks for the pointer must
      // use the returned length.
      if (cchBufferMax == 0) {
        // The platform's form: a pointer to the resource's own text.
        *reinterpret_cast<const WCHAR**>(lpBuffer) = reinterpret_cast<const WCHAR*>(e->data + at);
        return len;
      }
      int n = std::min<int>(len, cchBufferMax - 1);
      memcpy(lpBuffer, e->data + at, static_cast<size_t>(n) * 2);
      lpBuffer[n] = 0;
      return n;
    }
    at += len * 2u;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  if (cchBufferMax > 0) lpBuffer[0] = 0;
  return 0;
}

HICON LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName) {
  HMODULE module = ModuleOrMain(hInstance);
  std::shared_ptr<gdi::BitmapObj> bmp;
  // Only a null instance with a number from 32512 up means a system icon; the rest are looked up
  // as resources, in the main module when the instance is null.
  if (hInstance || !IS_INTRESOURCE(lpIconName) || reinterpret_cast<uintptr_t>(lpIconName) < 32512) {
    HBITMAP h = NULL;
    HRSRC r = FindResource(module, lpIconName, RT_GROUP_ICON);
    const ResourceEntry* e = r ? EntryOf(module, r) : nullptr;
    if (!e) return NULL;
    std::lock_guard<std::recursive_mutex> g(gdi::Lock());
    h = PackedDibToBitmap(e);
    // The shared pointer is taken before the handle is removed, so the pixels live on with the
    // icon.
    bmp = gdi::FindBitmap(h);
    gdi::RemoveObject(h);  // the icon owns it
  } else {
    // The system's icons: a plain 32x32 square each.
    std::lock_guard<std::recursive_mutex> g(gdi::Lock());
    bmp = gdi::NewBitmap(32, 32, 32, false);
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) bmp->px.Set(x, y, (x == 0 || y == 0 || x == 31 || y == 31) ? 0x000000 : 0xFFFFFF);
  }
  if (!bmp) return NULL;
  std::lock_guard<std::mutex> g(g_lock);
  uintptr_t h = g_next_icon;
  g_next_icon += 4;
  Icons()[h] = bmp;
  return reinterpret_cast<HICON>(h);
}

BOOL DestroyIcon(HICON hIcon) {
  std::lock_guard<std::mutex> g(g_lock);
  // An unknown handle, or one already destroyed, gives FALSE.
  return Icons().erase(reinterpret_cast<uintptr_t>(hIcon)) ? TRUE : FALSE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) {
  std::shared_ptr<gdi::BitmapObj> bmp;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Icons().find(reinterpret_cast<uintptr_t>(hIcon));
    if (it == Icons().end()) return FALSE;
    // Holding a reference keeps the pixels alive through the blit even if another thread destroys
    // the icon once g_lock is free.
    bmp = it->second;
  }
  std::lock_guard<std::recursive_mutex> g(gdi::Lock());
  auto dc = gdi::FindDc(hdc);
  if (!dc) return FALSE;
  gdi::Source s;
  s.px = &bmp->px;
  uint32_t key = 0xFF00FF;
  return gdi::Blit(*dc, x, y, bmp->px.width, bmp->px.height, s, 0, 0, bmp->px.width, bmp->px.height, SRCCOPY, &key);
}

// Cursors are not drawn on the unit's touch screen; the system's cursors
// exist as handles so that code can set them.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  uintptr_t id = reinterpret_cast<uintptr_t>(lpCursorName);
  // A cursor handle is only a number made from the id; nothing is allocated, so there is nothing
  // to release.
  if (!hInstance && IS_INTRESOURCE(lpCursorName) && id >= 32512 && id <= 32650)
    return reinterpret_cast<HCURSOR>(0x20000 + id);
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return NULL;
}
