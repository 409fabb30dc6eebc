// What a unit of a DMB edition holds before its device host starts: the
// data folder of DMB0:, its registry key, the code page of the edition's
// region, and DMB0: itself loaded at the host's start, as the device did.
#include <errno.h>
#include <string.h>
#include <strings.h>

#include <filesystem>

#include "buyercode.h"
#include "core/file_ops.h"
#include "core/text_lines.h"
#include "core/unit_folder_check.h"
#include "core/utf.h"
#include "tools/hu/launcher.h"

namespace hu::launcher {

constexpr char kDmbDriverKey[] = "driver.DMB0=";

void PrepareDmbUnit(const std::string& unit, const std::string& edition, const std::string& build) {
  DWORD index = BUYERCODE_COUNT;
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++)
    if (ToUtf8(BUYERCODE_NAMES[i]) == edition) index = i;
  const bool dmb = index != BUYERCODE_COUNT && BuyerCodeFeatures(index).TV_KIND == TV_KIND_DMB;

  // DMB0: follows the edition installed, at every start: an update card
  // that changes the edition restarts the unit as it stands, and the new
  // edition's DMB program must find its driver (or the old one's driver
  // must not linger).
  // A unit.conf that cannot be read is left as it is: the unit starts on
  // its defaults and the server's log says why.
  std::string before;
  const int err = ReadUnitFile(unit + "/unit.conf", &before);
  if (err && err != ENOENT) return;
  std::string conf;
  bool has_codepage = false;
  for (std::string_view l : TextLines(before)) {
    if (l.rfind(kDmbDriverKey, 0) == 0) continue;
    has_codepage = has_codepage || l.rfind("ansi_codepage=", 0) == 0;
    conf.append(l);
    conf += "\n";
  }
  if (dmb) {
    std::error_code ec;
    std::filesystem::create_directories(unit + "/fs/NAND Flash/APP/Appls", ec);
    if (ec) throw OsError{unit + "/fs/NAND Flash/APP/Appls: " + ec.message()};
    // The database of the simulated chip's default air, so the program has
    // services before any scan; a unit's own database (a scan's) stays.
    const std::string db = unit + "/fs/NAND Flash/APP/Appls/dmb_db.dmb";
    if (!std::filesystem::exists(db, ec)) SaveHostFile(db, ReadHostFile(build + "/sim/dmb/dmb_db.dmb"));

    // The key the driver writes its values under; the server reads the file
    // at its start.
    EnsureRegistryKey(unit, "HKEY_LOCAL_MACHINE\\SOFTWARE\\KVO\\DMB", "");

    // The region's code page unless one is set, then DMB0: after the
    // simulator's plugin line (WriteConfig wrote that).
    DWORD region = BUYERCODE_REGION(BUYERCODE_CODES[index]);
    if (!has_codepage) conf += "ansi_codepage=" + std::to_string(LCID_CODEPAGES[region < LCID_COUNT ? region : 0]) + "\n";
    conf += std::string(kDmbDriverKey) + "\\NAND Flash\\APP\\DMBDRIVER.DLL\n";
  }
  if (conf != before) SaveHostFile(unit + "/unit.conf", conf, 0600, ".tmp");
}

}  // namespace hu::launcher
