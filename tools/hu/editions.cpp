#include "tools/hu/editions.h"

#include "buyercode.h"
#include "core/utf.h"

namespace hu::launcher {

std::vector<Edition> Editions() {
  std::vector<Edition> list;
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++) {
    const DWORD code = BUYERCODE_CODES[i];
    const BUYERCODE_FEATURE& f = BuyerCodeFeatures(i);
    std::vector<std::string> parts;
    switch (f.TV_KIND) {
      case TV_KIND_SATRADIO: parts.push_back("satellite radio"); break;
      case TV_KIND_DMB: parts.push_back("DMB"); break;
      case TV_KIND_ANALOG: parts.push_back("analog TV"); break;
      case TV_KIND_DVBT: parts.push_back("DVB-T"); break;
    }
    if (f.PARTNER_APP == PARTNER_APP_INTERNET) parts.push_back("Internet program");
    if (f.PARTNER_APP == PARTNER_APP_FENWATCH) parts.push_back("Fenwatch tracking");
    if (code & BUYERCODE_BIT_VOXA) parts.push_back("VOXA phone system");
    if (code & BUYERCODE_BIT_DIMMER_X4) parts.push_back("dimmer x4");
    if ((code & BUYERCODE_TPEG_MASK) == BUYERCODE_TPEG_GROUP) parts.push_back("TPEG");
    if (code == BUYERCODE_CAN) parts.push_back("vehicle bus");
    std::string features;
    for (const std::string& p : parts) {
      if (!features.empty()) features.append(", ");
      features.append(p);
    }
    list.push_back(Edition{ToUtf8(BUYERCODE_NAMES[i]), BUYERCODE_REGION(code), parts.empty() ? std::string(1, '-') : features});
  }
  return list;
}

// The unit the tools start when no edition is named: one whose next-source
// key shows the loading pop-up before it switches (in regions 0 and 21 the
// key switches at once to the next running program, with no pop-up).
std::string DefaultEdition() { return "BUYERCODE_04_EUROPE_KVO_TV"; }

bool IsEdition(const std::string& name) {
  for (const Edition& e : Editions())
    if (e.name == name) return true;
  return false;
}

}  // namespace hu::launcher
