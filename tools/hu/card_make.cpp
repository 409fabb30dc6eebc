/*
 * Writes the tree of an update card into a host folder and counts the files as it goes. MakeCard
 * lays down the updaters, version files and images under Update, then MakeAppFolder fills
 * Update/APP for the edition. Both write through SaveHostFile, and a problem ends the work with a
 * thrown Failure or OsError, leaving what was already written in place. MakeCard takes the label
 * as given, so a caller that wants it checked asks CardLabelProblem first.
 */
#include "tools/hu/card_make.h"

#include <stdio.h>

#include <filesystem>

#include <strings.h>

#include "core/utf.h"
#include "sim/micom/micom_boot_loader.h"
#include "sim/nand/boot_images.h"
#include "system/updaters/plan/app_groups.h"
#include "tools/hu/launcher.h"

namespace hu::launcher {
namespace {

namespace fs = std::filesystem;

// Sizes and load addresses of the card's images: each fits its region on
// either geometry, the OS well inside the factory's 28 MB.
constexpr uint32_t kMbootLength = 0x18000, kMbootAddress = 0x8C000000;
constexpr uint32_t kOsLength = 0x180000, kOsAddress = 0x8C200000;
constexpr size_t kMaxLabel = 16;  // what an image's tag holds

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  SaveHostFile(path.string(), std::string(bytes.begin(), bytes.end()), 0644);
}

void CopyToCard(const fs::path& from, const fs::path& to) { SaveHostFile(to.string(), ReadHostFile(from.string()), 0755); }

// The edition's files under Update/APP/: what the build has under that name
// (the unit's manifest), a stand-in for the rest.
int MakeAppFolder(const fs::path& app, const std::string& build, const std::string& edition) {
  std::error_code ec;
  fs::create_directories(app, ec);
  if (ec) throw OsError{app.string() + ": " + ec.message()};
  const std::u16string name = ToUtf16(edition);
  // BUYERCODE_COUNT is one past the last valid index, so it stands for "not found" until a name
  // matches.
  DWORD index = BUYERCODE_COUNT;
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++)
    if (name == BUYERCODE_NAMES[i]) index = i;
  if (index == BUYERCODE_COUNT) throw Failure{"no edition " + edition + " (hu editions lists them)"};
  const auto manifest = ReadManifest(build + "/unit-manifest.txt");
  const fs::path standin = fs::path(build) / "tools/standin/standin";
  APP_GROUP_STEP steps[APP_GROUP_STEPS_MAX];
  int count = 0;
  SelectAppGroups(index, BUYERCODE_CODES[index], TRUE, steps, &count);
  int n = 0;
  for (int s = 0; s < count; s++) {
    const APP_FILE_GROUP& group = APP_FILE_LIST[steps[s].nGroup];
    for (DWORD f = 0; f < group.dwCount; f++) {
      const std::string file = ToUtf8(group.ppszFiles[f]);
      // Written below from the edition's name, so it is neither copied nor counted here; the + 1
      // in the return value accounts for it.
      if (file == "BuyerCode.kvo") continue;
      fs::path from = standin;
      for (const auto& [entry, built] : manifest)
        if (strcasecmp(entry.c_str(), file.c_str()) == 0 && fs::is_regular_file(built)) from = built;
      if (!fs::is_regular_file(from)) throw Failure{file + ": neither built nor a stand-in (" + from.string() + ")"};
      CopyToCard(from, app / file);
      n++;
    }
  }
  // UTF-16LE without a byte-order mark or line end, the layout UnitEdition reads back: 'B'
  // (0x0042) becomes the bytes 42 00.
  std::vector<uint8_t> kvo;
  for (char16_t c : name) {
    kvo.push_back(static_cast<uint8_t>(c & 0xFF));
    kvo.push_back(static_cast<uint8_t>(c >> 8));
  }
  WriteFile(app / "BuyerCode.kvo", kvo);
  return n + 1;
}

}  // namespace

int MakeCard(const std::string& dir, const std::string& label, const std::string& build, const std::string& edition) {
  const fs::path update = fs::path(dir) / "Update";
  std::error_code ec;
  fs::create_directories(update, ec);
  // A folder that already exists is no error: files of the same names are replaced, and others in
  // it stay.
  if (ec) throw OsError{update.string() + ": " + ec.message()};
  int n = 0;
  for (const char* program : {"bootflash", "nkflash", "logoflash"}) {
    const fs::path built = fs::path(build) / "system/updaters/flashdlg" / program;
    // Tested before the copy so that the message names the program that was not built, not just a
    // path that failed to open.
    if (!fs::is_regular_file(built)) throw Failure{std::string(program) + " is not built (" + built.string() + ")"};
    CopyToCard(built, update / (std::string(program) + ".exe"));
    n++;
  }
  static const char* const kCardPrograms[][2] = {
      {"system/updaters/upgrader/upgrader", "upgrader.exe"},
      {"system/updaters/bundlecopy/bundlecopy", "bundlecopy.exe"},
      {"system/updaters/mcuflash/mcuflash", "mcuflash.exe"},
      {"tools/platform-stubs/moduleflash/dvbtflash", "dvbtflash.exe"},
      {"tools/platform-stubs/moduleflash/btflash", "btflash.exe"},
  };
  for (const auto& program : kCardPrograms) {
    const fs::path built = fs::path(build) / program[0];
    if (!fs::is_regular_file(built)) throw Failure{std::string(program[1]) + " is not built (" + built.string() + ")"};
    CopyToCard(built, update / program[1]);
    n++;
  }
  // Version files: their first line is the version the updaters show and keep.
  const std::string line = label + "\r\n";
  for (const char* version : {"APBootVer.bin", "APOsVer.bin", "AppVer.bin", "MicomVer.bin"}) {
    WriteFile(update / version, std::vector<uint8_t>(line.begin(), line.end()));
    n++;
  }
  // The Bluetooth module's: as the module reports it, without a line end,
  // since backstage keeps BTVer.dat so and the upgrader compares the lines
  // byte for byte.
  WriteFile(update / "BTVer.bin", std::vector<uint8_t>(label.begin(), label.end()));
  const std::string dvbt = CardDvbtFirmware(label);
  WriteFile(update / "DVBTVer.bin", std::vector<uint8_t>(dvbt.begin(), dvbt.end()));
  // Counts BTVer.bin and DVBTVer.bin.
  n += 2;
  using hu::sim::ImageKind;
  const std::vector<uint8_t> loader = hu::sim::MakeLoaderFile(label);
  const std::vector<uint8_t> mboot = hu::sim::MakeNb0(ImageKind::kMboot, label, kMbootLength, kMbootAddress);
  const std::vector<uint8_t> os = hu::sim::MakeNb0(ImageKind::kOs, label, kOsLength, kOsAddress);
  // The file names of each board (NAND size by line 19, memory by line 58).
  for (const char* name : {"APNB128_NAND.bin", "APNB.bin"}) WriteFile(update / name, loader), n++;
  for (const char* name : {"APEB128_NAND.bin", "APEB.bin", "APEB128.bin"}) WriteFile(update / name, mboot), n++;
  for (const char* name : {"APOS128_Nand.bin", "APOS.bin", "APOS128.bin"}) WriteFile(update / name, os), n++;
  WriteFile(update / "APLogo.bin", hu::sim::MakeLogo(label));
  WriteFile(update / "Micom.bin", hu::sim::MicomFirmwareImage(label, kCardMicomBytes));
  // The 2 are APLogo.bin and Micom.bin, which the lines above write without counting.
  return n + 2 + MakeAppFolder(update / "APP", build, edition);
}

std::string CardDvbtFirmware(const std::string& label) {
  // The length test comes before std::stoi, which therefore sees at most three digits and cannot
  // throw. "12" and "255" count as numbers; "256", "1234" and "v2" do not.
  const bool number = !label.empty() && label.size() <= 3 && label.find_first_not_of("0123456789") == std::string::npos &&
                      std::stoi(label) <= 255;
  // Going through std::stoi drops leading zeros: "007" gives "DVBT-MOD-7.0.0", while "256" gives
  // "256-0.0.0".
  return number ? "DVBT-MOD-" + std::to_string(std::stoi(label)) + ".0.0" : label + "-0.0.0";
}

std::string CardLabelProblem(const std::string& label) {
  if (label.empty() || label.size() > kMaxLabel)
    return "the label must have 1 to " + std::to_string(kMaxLabel) + " characters";
  // The range also shuts out CR and LF, so a label cannot break the version files' first line.
  // Bytes above 0x7F fail whether char is signed (negative, below 0x21) or unsigned (above 0x7E).
  for (char c : label)
    if (c < 0x21 || c > 0x7E) return "the label must be printable ASCII without spaces";
  return "";
}

}  // namespace hu::launcher
