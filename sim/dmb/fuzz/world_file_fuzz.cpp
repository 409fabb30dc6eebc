// World files and DLS scripts of the simulated DMB chip.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "world_file.h"

// Gives one input to both parsers and, through the callback, as the text of whichever script the
// world names. Results are ignored: a run fails only by crashing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  dmbsim::World w;
  std::string why;
  std::function<bool(const std::string&, std::string*)> scripts = [&](const std::string&, std::string* t) {
    *t = text;
    return true;
  };
  dmbsim::ParseWorld(text, &w, &why, &scripts);
  std::vector<dmbsim::DlsStep> steps;
  dmbsim::ParseDlsScript(text, &steps, &why);
  return 0;
}
