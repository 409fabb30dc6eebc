// A module's resource script, one statement per line ('#' starts a comment):
//
//   bitmap <id> <w>x<h> "<caption>" [pressed <id>] [transparent]
//          [key <RRGGBB>] [color <RRGGBB>] [text <RRGGBB>] [plain]
//          [bars <n>] [rising <n>]
//       A skin drawn at build time: a body with a frame and the caption
//       centred; "transparent" gives it rounded corners of the key colour
//       (magenta RGB(255, 0, 255) unless "key" names another, for the
//       images their users copy with that key left out); "pressed <id>"
//       adds the pressed look under a second id; "plain" draws the body
//       without frame (backgrounds). "bars <n>" draws a level meter
//       instead: n bars 5 pixels high on black, stacked at a 7-pixel pitch
//       from the bottom (bar k from row h + 1 - 7k) and widening upwards,
//       so that a lit and an unlit image of one size line up row by row.
//       "rising <n>" draws n columns 4 pixels wide on black at a 7-pixel
//       pitch from the left, column k (from 1) k/n of the height high, so
//       that a strip 7k - 3 pixels wide holds exactly k whole columns.
//   icon <id> <w>x<h> "<caption>"
//   string <id> "<text>"
//   dialog <id> <x> <y> <cx> <cy> [style <n>] [exstyle <n>] [caption "<text>"]
//          [font <points> "<face>"]
//     control <class> <id> "<text>" <x> <y> <cx> <cy> [style <n>] [exstyle <n>]
//   end
//       <class>: button, edit, static, listbox, scrollbar, combobox or a
//       quoted class name. A control's style defaults to WS_CHILD|WS_VISIBLE.
//   rcdata <type> <id> file "<path>"          the file's bytes (path relative to the script)
//   rcdata <type> <id> region <l> <t> <r> <b> [...]   RGNDATA of those rectangles
//   rcdata <type> <id> hex "<bytes>"
//       <type>: a number or a name such as RGN.
//
// Numbers are decimal or 0x hexadecimal. Texts are UTF-8 with the escapes
// \r \n \t \" \\ and \uXXXX; "\r\n" stays in the text.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace rc {

struct Control {
  std::u16string cls;  // a class name, or empty with atom set
  uint16_t atom = 0;
  uint16_t id = 0;
  std::u16string text;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0x50000000;  // WS_CHILD | WS_VISIBLE
  uint32_t exstyle = 0;
};

struct Dialog {
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0;
  uint32_t exstyle = 0;
  std::u16string caption;
  bool has_font = false;
  uint16_t font_points = 0;
  std::u16string font_face;
  std::vector<Control> controls;
};

struct Skin {
  int width = 0, height = 0;
  std::u16string caption;
  bool transparent = false;
  bool pressed = false;
  bool plain = false;
  bool icon = false;
  bool has_color = false;
  uint32_t color = 0;  // 0xRRGGBB
  bool has_text = false;
  uint32_t text = 0;
  uint32_t key = 0xFF00FF;  // the corners of a transparent skin
  int bars = 0;             // a level meter of that many bars
  int rising = 0;           // that many rising columns
};

struct Resource {
  std::u16string type_name;  // empty: numbered type
  uint16_t type_id = 0;
  uint16_t id = 0;
  std::vector<uint8_t> data;
};

struct Script {
  std::vector<Resource> resources;
  std::vector<std::string> inputs;  // files read (for the build's dependencies)
};

// Parses and builds every resource. False with a message on the first error.
bool Compile(const std::string& path, Script* out, std::string* error);

// Builders (each in its own file).
std::vector<uint8_t> DrawSkin(const Skin& skin);  // a packed 8-bit DIB
std::vector<uint8_t> DialogTemplate(const Dialog& d);
std::vector<uint8_t> StringBlock(const std::vector<std::pair<uint16_t, std::u16string>>& strings);
std::vector<uint8_t> RegionData(const std::vector<int32_t>& coords);

}  // namespace rc
