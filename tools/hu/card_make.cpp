#include "tools/hu/card_make.h"

#include <stdio.h>

#include <filesystem>
#include <fstream>

#include "sim/nand/boot_images.h"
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Failure{"cannot write " + path.string()};
}

}  // namespace

int MakeCard(const std::string& dir, const std::string& label, const std::string& build) {
  const fs::path update = fs::path(dir) / "Update";
  std::error_code ec;
  fs::create_directories(update, ec);
  if (ec) throw Failure{"cannot make " + update.string() + ": " + ec.message()};
  int n = 0;
  for (const char* program : {"bootflash", "nkflash", "logoflash"}) {
    const fs::path built = fs::path(build) / "system/updaters/flashdlg" / program;
    if (!fs::is_regular_file(built)) throw Failure{std::string(program) + " is not built (" + built.string() + ")"};
    const fs::path to = update / (std::string(program) + ".exe");
    fs::copy_file(built, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw Failure{"cannot copy " + built.string() + ": " + ec.message()};
    n++;
  }
  // Version files: their first line is the version the updaters show and keep.
  const std::string line = label + "\r\n";
  for (const char* version : {"APBootVer.bin", "APOsVer.bin"}) {
    WriteFile(update / version, std::vector<uint8_t>(line.begin(), line.end()));
    n++;
  }
  using hu::sim::ImageKind;
  const std::vector<uint8_t> loader = hu::sim::MakeLoaderFile(label);
  const std::vector<uint8_t> mboot = hu::sim::MakeNb0(ImageKind::kMboot, label, kMbootLength, kMbootAddress);
  const std::vector<uint8_t> os = hu::sim::MakeNb0(ImageKind::kOs, label, kOsLength, kOsAddress);
  // The file names of each board (NAND size by line 19, memory by line 58).
  for (const char* name : {"APNB128_NAND.bin", "APNB.bin"}) WriteFile(update / name, loader), n++;
  for (const char* name : {"APEB128_NAND.bin", "APEB.bin", "APEB128.bin"}) WriteFile(update / name, mboot), n++;
  for (const char* name : {"APOS128_Nand.bin", "APOS.bin", "APOS128.bin"}) WriteFile(update / name, os), n++;
  WriteFile(update / "APLogo.bin", hu::sim::MakeLogo(label));
  return n + 1;
}

std::string CardLabelProblem(const std::string& label) {
  if (label.empty() || label.size() > kMaxLabel)
    return "the label must have 1 to " + std::to_string(kMaxLabel) + " characters";
  for (char c : label)
    if (c < 0x21 || c > 0x7E) return "the label must be printable ASCII without spaces";
  return "";
}

}  // namespace hu::launcher
