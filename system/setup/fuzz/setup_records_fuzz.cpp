// setup's WM_COPYDATA records on any bytes: the first byte picks the record
// code, the rest is the record, of any size. Setup must take or drop each
// whole and paint afterwards without reading outside what it was given.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "SetupFrm.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  static HWND setup = [] {
    HANDLE mutex = NULL;
    StartSetup(GetModuleHandle(NULL), TEXT(""), &mutex);
    return g_SetupFrm.GetSafeHwnd();
  }();
  if (!setup || size < 1) return 0;
  static const ULONG_PTR kCodes[] = {CD_UBAR_DATA, CD_LED_COLOUR, CD_DECK_STATE, CD_MAIN_SETTING,
                                     CD_SWC_KEYS,  CD_BT_STATUS,  CD_STATUS_TEXT, 12345};
  // The record in a buffer of its own size, so that a read past it shows.
  std::vector<uint8_t> record(data + 1, data + size);
  COPYDATASTRUCT cds = {kCodes[data[0] % 8], static_cast<DWORD>(record.size()), record.data()};
  SendMessage(setup, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  // Every page once in a while, so that the values taken are drawn.
  g_SetupFrm.m_ScreenTab.ShowPage(data[0] % 5);
  g_SetupFrm.m_AudioTab.ShowPage((data[0] >> 3) % 7);
  g_SetupFrm.m_SystemTab.ShowPage(data[0] % 6);
  g_SetupFrm.SwitchTab((data[0] >> 6) % 3);
  hu::test::PumpMessages();
  return 0;
}
