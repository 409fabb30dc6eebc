// Writing the unit's edition file as the launcher and the updater do:
// UTF-16LE, by default without byte-order mark and line end.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "buyercode.h"
#include "hu/testing.h"

namespace sysapitest {

inline std::string EditionPath(const hu::test::Unit& unit) { return unit.fs() + "/NAND Flash/APP/BuyerCode.kvo"; }

inline void WriteEditionBytes(const hu::test::Unit& unit, const std::string& bytes) {
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::ofstream(EditionPath(unit), std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

inline void WriteEdition(const hu::test::Unit& unit, DWORD index) {
  WriteEditionBytes(unit, Utf16Le(BUYERCODE_NAMES[index]));
}

// The first edition of the region.
inline DWORD EditionOfRegion(DWORD region) {
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++)
    if (BUYERCODE_REGION(BUYERCODE_CODES[i]) == region) return i;
  return 0;
}

}  // namespace sysapitest
