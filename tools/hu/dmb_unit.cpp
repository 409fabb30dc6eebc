// What a unit of a DMB edition holds before its device host starts: the
// data folder of DMB0:, its registry key, the code page of the edition's
// region, and DMB0: itself loaded at the host's start, as the device did.
#include <string.h>
#include <strings.h>

#include <filesystem>

#include "buyercode.h"
#include "core/text_lines.h"
#include "core/unit_folder_check.h"
#include "core/utf.h"
#include "tools/hu/launcher.h"

namespace hu::launcher {

void PrepareDmbUnit(const std::string& unit, const std::string& edition, const std::string& build) {
  DWORD index = BUYERCODE_COUNT;
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++)
    if (ToUtf8(BUYERCODE_NAMES[i]) == edition) index = i;
  if (index == BUYERCODE_COUNT || BuyerCodeFeatures(index).TV_KIND != TV_KIND_DMB) return;

  if (int err = MakePrivateFolders(unit + "/fs/NAND Flash/APP/Appls"))
    throw OsError{unit + "/fs/NAND Flash/APP/Appls: " + strerror(err)};
  std::error_code ec;
  // The database of the simulated chip's default air, so the program has
  // services before any scan; a unit's own database (a scan's) stays.
  const std::string db = unit + "/fs/NAND Flash/APP/Appls/dmb_db.dmb";
  if (!std::filesystem::exists(db, ec)) SaveHostFile(db, ReadHostFile(build + "/sim/dmb/dmb_db.dmb"));

  // The key the driver writes its values under; the server reads the file
  // at its start.
  EnsureRegistryKey(unit, "HKEY_LOCAL_MACHINE\\SOFTWARE\\KVO\\DMB", "");

  // unit.conf: the region's code page unless one is set, then DMB0: after
  // the simulator's plugin line (WriteConfig wrote that).
  std::string conf = ReadUnitText(unit + "/unit.conf");
  bool has_codepage = false;
  for (std::string_view l : TextLines(conf)) has_codepage = has_codepage || l.rfind("ansi_codepage=", 0) == 0;
  if (!conf.empty() && conf.back() != '\n') conf += "\n";
  DWORD region = BUYERCODE_REGION(BUYERCODE_CODES[index]);
  if (!has_codepage) conf += "ansi_codepage=" + std::to_string(LCID_CODEPAGES[region < LCID_COUNT ? region : 0]) + "\n";
  conf += "driver.DMB0=\\NAND Flash\\APP\\DMBDRIVER.DLL\n";
  SaveHostFile(unit + "/unit.conf", conf, 0600, ".tmp");
}

}  // namespace hu::launcher
