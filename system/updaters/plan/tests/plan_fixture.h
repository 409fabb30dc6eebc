// A unit with a card and a NAND folder, for the plan and the programs that
// use it: version files and edition files written as the unit keeps them.
#pragma once

#include <elf.h>
#include <link.h>
#include <string.h>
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

// The smallest image the unit's loader takes, of this board, carrying
// `tag` in its one loaded segment: what a card's program or library is to
// the updaters, with a text the tests can tell apart.
inline std::string ProgramImage(const std::string& tag) {
  ElfW(Ehdr) own = {};
  std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&own), sizeof(own));
  ElfW(Ehdr) e = {};
  memcpy(e.e_ident, own.e_ident, EI_NIDENT);
  e.e_type = ET_DYN;
  e.e_machine = own.e_machine;
  e.e_version = EV_CURRENT;
  e.e_phoff = sizeof(e);
  e.e_ehsize = sizeof(e);
  e.e_phentsize = sizeof(ElfW(Phdr));
  e.e_phnum = 1;
  ElfW(Phdr) p = {};
  p.p_type = PT_LOAD;
  p.p_flags = PF_R;
  p.p_filesz = p.p_memsz = sizeof(e) + sizeof(p) + tag.size();
  p.p_align = 0x1000;
  return std::string(reinterpret_cast<const char*>(&e), sizeof(e)) +
         std::string(reinterpret_cast<const char*>(&p), sizeof(p)) + tag;
}
inline bool IsImageName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(tolower(c));
  return ext == ".exe" || ext == ".dll";
}
constexpr size_t kImageHead = sizeof(ElfW(Ehdr)) + sizeof(ElfW(Phdr));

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
  // An application file as the updaters see it: a program or a library (by
  // its name) is an image carrying `tag`, any other file `tag` itself.
  void PutApp(const std::string& rel, const std::string& tag) { Put(rel, IsImageName(rel) ? ProgramImage(tag) : tag); }
  // The tag of an application file PutApp wrote (what is left of it when it
  // was cut short), or a data file's bytes.
  std::string ReadApp(const std::string& rel) const {
    const std::string bytes = Read(rel);
    if (!IsImageName(rel) || bytes.compare(0, SELFMAG, ELFMAG) != 0) return bytes;
    return bytes.size() >= kImageHead ? bytes.substr(kImageHead) : std::string();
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
