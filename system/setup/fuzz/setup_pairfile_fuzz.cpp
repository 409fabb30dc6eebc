// The Bluetooth page's reading of the pairing file on any bytes: the file
// is read into lines and each of the six rows' texts is made from them and
// the record's pairing slots, without reading or writing past either.
#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BluetoothPage.h"
#include "hu/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  static const std::string folder = unit.fs() + "/NAND Flash/APP/Appls";
  static bool made = [] { return std::filesystem::create_directories(folder) || true; }();
  if (!made) return 0;
  {
    std::ofstream f(folder + "/PairInfoList.lst", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CPhoneSetPage page;
  for (size_t i = 0; i < sizeof(page.m_Status.pairedSlots) && i < size; i++)
    reinterpret_cast<uint8_t*>(page.m_Status.pairedSlots)[i] = data[i];
  page.ReadPairFile();
  WCHAR text[300];
  for (int row = 0; row < BT_ROWS; row++) page.RowText(row, text, 300);
  return 0;
}
