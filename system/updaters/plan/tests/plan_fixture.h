// A unit with a card and a NAND folder, for the plan and the programs that
// use it: version files and edition files written as the unit keeps them.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "buyercode.h"
#include "hu/testing.h"

namespace plantest {

inline std::string Narrow(LPCWSTR s) {
  std::string out;
  while (s && *s) out += static_cast<char>(*s++);
  return out;
}

inline std::string Utf16Le(const std::string& text, bool bom = false) {
  std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : text) {
    bytes.push_back(c);
    bytes.push_back(0);
  }
  return bytes;
}

// The files of a unit whose file system is at `fs`.
class UnitFiles {
 public:
  explicit UnitFiles(const hu::test::Unit& unit) : fs_(unit.fs()), log_unit_(unit) {
    std::filesystem::create_directories(fs_ + "/SDMMC Card/Update/APP");
    std::filesystem::create_directories(fs_ + "/NAND Flash/APP/Appls");
  }
  std::string Host(const std::string& rel) const { return fs_ + "/" + rel; }
  void Put(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary | std::ios::trunc) << bytes;
  }
  void Remove(const std::string& rel) { std::filesystem::remove(Host(rel)); }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }
  std::string Read(const std::string& rel) const {
    std::ifstream f(Host(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // The edition files: a name as the launcher writes it (UTF-16LE, no mark,
  // no line end).
  void CardEdition(DWORD index) { Put("SDMMC Card/Update/APP/BuyerCode.kvo", Utf16Le(Narrow(BUYERCODE_NAMES[index]))); }
  void NandEdition(DWORD index) { Put("NAND Flash/APP/BuyerCode.kvo", Utf16Le(Narrow(BUYERCODE_NAMES[index]))); }
  bool Logged(const std::string& text) const {
    auto lines = log_unit_.LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  const std::string fs_;
  const hu::test::Unit& log_unit_;
};

}  // namespace plantest
