// dvbtflash and btflash: stand in for the DVB-T and Bluetooth modules'
// updaters, programs outside the system that the upgrader starts from the
// card. There is no module to flash here: the program shows its ZPW_UPDATE
// window for a while, then copies the card's module version to the unit's
// version file (or, when unit.conf says so, leaves it: a failed update).
// The Bluetooth module then runs the card's version: it reports it to
// backstage from the next start on, which keeps BTVer.dat as it is.
//   unit.conf  NAME.ms=MS         how long it works (default 4000)
//              NAME.result=fail   the version is not copied
#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/unit.h"
#include "card_version.h"
#include "hu/cut_safe_save.h"
#if !MODULE_DVBT
#include "sim/bt/bt_firmware.h"
#endif

#if MODULE_DVBT
#define MODULE_NAME "dvbtflash"
#define MODULE_CARD_VERSION TEXT("\\SDMMC Card\\update\\DVBTVer.bin")
#define MODULE_NAND_VERSION TEXT("\\NAND Flash\\DVBTVersion.dat")
#else
#define MODULE_NAME "btflash"
#define MODULE_CARD_VERSION TEXT("\\SDMMC Card\\update\\BTVer.bin")
#define MODULE_NAND_VERSION TEXT("\\NAND Flash\\BTVer.dat")
#endif
// A note in the log, with the program's name.
#define NOTE(text) OutputDebugString(u"" MODULE_NAME ": " text "\r\n")

namespace {

constexpr UINT_PTR kTimerDone = 1;

LRESULT CALLBACK ModuleFlashProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kTimerDone) {
    KillTimer(hwnd, kTimerDone);
    std::vector<BYTE> version;
    if (hu::UnitSetting(MODULE_NAME ".result", "ok") == "fail") {
      NOTE("module update failed (unit.conf)");
    } else if (!ReadCardVersion(MODULE_CARD_VERSION, &version)) {
      NOTE("no module version on the card");
    } else if (!hu::SaveFileCutSafe(MODULE_NAND_VERSION, version.data(), static_cast<DWORD>(version.size()))) {
      NOTE("the module version could not be saved");
    } else {
#if !MODULE_DVBT
      const std::string line(version.begin(), version.end());
      if (!hu::sim::SetBtFirmware(line.substr(0, line.find_first_of("\r\n")))) NOTE("the card's version is no module version");
#endif
      NOTE("module updated");
    }
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = ModuleFlashProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = TEXT("ZPW_UPDATE");
  RegisterClass(&wc);
  HWND hwnd = CreateWindow(TEXT("ZPW_UPDATE"), TEXT("ZPW_UPDATE"), WS_POPUP, 0, 0, 0, 0, NULL, NULL, hInstance, NULL);
  if (!hwnd) return 1;
  const long ms = std::strtol(hu::UnitSetting(MODULE_NAME ".ms", "4000").c_str(), nullptr, 10);
  SetTimer(hwnd, kTimerDone, ms > 0 && ms < 600000 ? static_cast<UINT>(ms) : 4000, NULL);
  MSG m;
  while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
  return 0;
}
