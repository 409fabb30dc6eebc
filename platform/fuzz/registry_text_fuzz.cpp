// registry.txt as the unit server reads it: any text loads or is refused
// line by line, and what loaded writes back and reads again the same.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string_view>

#include "server/registry_text.h"
#include "server/registry_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hu::server::reg;
  Roots roots = MakeRoots();
  FromText(std::string_view(reinterpret_cast<const char*>(data), size), roots, [](size_t, const char*) {});
  const std::string text = ToText(roots);
  Roots again = MakeRoots();
  // FromText returns the lines it took; the refusals come to the callback.
  size_t refused = 0;
  FromText(text, again, [&refused](size_t, const char*) { refused++; });
  if (refused != 0 || ToText(again) != text) abort();
  return 0;
}
