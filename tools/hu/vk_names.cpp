/*
 * Resolves key text in a fixed order: a whole number first, then a single letter, then a scan of a
 * constant table built from the platform's VK_ macros. No state is kept between calls.
 */
#include "tools/hu/vk_names.h"

#include <stdlib.h>
#include <strings.h>
#include <windows.h>

namespace hu::launcher {
namespace {

// The # operator takes the argument unexpanded, so VK_TAB yields the text "VK_TAB" beside its
// numeric value.
#define HU_VK(name) {#name, name}
struct Named {
  const char* name;
  int code;
};
// Each name must start with VK_, because VirtualKey skips three characters to compare the short
// form.
const Named kKeys[] = {
    HU_VK(VK_LBUTTON),
    HU_VK(VK_RBUTTON),
    HU_VK(VK_CANCEL),
    HU_VK(VK_MBUTTON),
    HU_VK(VK_BACK),
    HU_VK(VK_TAB),
    HU_VK(VK_CLEAR),
    HU_VK(VK_RETURN),
    HU_VK(VK_SHIFT),
    HU_VK(VK_CONTROL),
    HU_VK(VK_MENU),
    HU_VK(VK_PAUSE),
    HU_VK(VK_CAPITAL),
    HU_VK(VK_ESCAPE),
    HU_VK(VK_SPACE),
    HU_VK(VK_PRIOR),
    HU_VK(VK_NEXT),
    HU_VK(VK_END),
    HU_VK(VK_HOME),
    HU_VK(VK_LEFT),
    HU_VK(VK_UP),
    HU_VK(VK_RIGHT),
    HU_VK(VK_DOWN),
    HU_VK(VK_SELECT),
    HU_VK(VK_PRINT),
    HU_VK(VK_EXECUTE),
    HU_VK(VK_SNAPSHOT),
    HU_VK(VK_INSERT),
    HU_VK(VK_DELETE),
    HU_VK(VK_HELP),
    HU_VK(VK_LWIN),
    HU_VK(VK_RWIN),
    HU_VK(VK_APPS),
    HU_VK(VK_SLEEP),
    HU_VK(VK_NUMPAD0),
    HU_VK(VK_NUMPAD1),
    HU_VK(VK_NUMPAD2),
    HU_VK(VK_NUMPAD3),
    HU_VK(VK_NUMPAD4),
    HU_VK(VK_NUMPAD5),
    HU_VK(VK_NUMPAD6),
    HU_VK(VK_NUMPAD7),
    HU_VK(VK_NUMPAD8),
    HU_VK(VK_NUMPAD9),
    HU_VK(VK_MULTIPLY),
    HU_VK(VK_ADD),
    HU_VK(VK_SEPARATOR),
    HU_VK(VK_SUBTRACT),
    HU_VK(VK_DECIMAL),
    HU_VK(VK_DIVIDE),
    HU_VK(VK_F1),
    HU_VK(VK_F2),
    HU_VK(VK_F3),
    HU_VK(VK_F4),
    HU_VK(VK_F5),
    HU_VK(VK_F6),
    HU_VK(VK_F7),
    HU_VK(VK_F8),
    HU_VK(VK_F9),
    HU_VK(VK_F10),
    HU_VK(VK_F11),
    HU_VK(VK_F12),
    HU_VK(VK_NUMLOCK),
    HU_VK(VK_SCROLL),
    HU_VK(VK_LSHIFT),
    HU_VK(VK_RSHIFT),
    HU_VK(VK_LCONTROL),
    HU_VK(VK_RCONTROL),
    HU_VK(VK_LMENU),
    HU_VK(VK_RMENU),
    HU_VK(VK_VOLUME_MUTE),
    HU_VK(VK_VOLUME_DOWN),
    HU_VK(VK_VOLUME_UP),
    HU_VK(VK_MEDIA_NEXT_TRACK),
    HU_VK(VK_MEDIA_PREV_TRACK),
    HU_VK(VK_MEDIA_STOP),
    HU_VK(VK_MEDIA_PLAY_PAUSE),
};
#undef HU_VK

}  // namespace

int VirtualKey(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 0);
  // The digit test keeps out the sign and leading space that strtol accepts. "0x1B" gives 27,
  // "300" gives -1 at once, and "5" is code 5, not the code of the 5 key.
  if (!*end && text[0] >= '0' && text[0] <= '9') return v >= 1 && v <= 254 ? static_cast<int>(v) : -1;
  if (text.size() == 1) {
    // Letter keys have their upper-case ASCII value as code, so "a" gives 65. Other single
    // characters end here with -1.
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return c >= 'A' && c <= 'Z' ? c : -1;
  }
  for (const Named& k : kKeys)
    if (strcasecmp(k.name, text.c_str()) == 0 || strcasecmp(k.name + 3, text.c_str()) == 0) return k.code;
  return -1;
}

}  // namespace hu::launcher
