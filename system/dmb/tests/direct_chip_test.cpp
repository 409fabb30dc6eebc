// Direct mode over DMB0: on the simulated chip: the device host of the test
// loads the chip as its plugin and the driver by name, as a unit does. The
// driver's threads run on real time, so the test waits for the notice.
#include <afxwin.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <thread>

#include "DirDmb.h"
#include "DmbRes.h"
#include "core/utf.h"
#include "devhost/device_host.h"
#include "dmb_config.h"
#include "dmb_globals.h"
#include "dmb_records.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "testing_unit.h"

namespace {

struct ChipUnit {
  hu::test::Unit unit;
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  void* lib = nullptr;

  ChipUnit() {
    dmbsim::PrepareUnit(unit, true, HU_SOURCE_DIR);
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
  }
  ~ChipUnit() {
    g_Dmb_ictrl.CloseDevice();
    host->Stop();
    run.join();
    dmbsim::StopPlugin(lib);
  }
  bool Load() {
    if (!dmbsim::StartWithDriver(host.get(), &lib)) return false;
    DWORD err = 0;
    if (g_Dmb_ictrl.OpenDevice(&err)) return false;
    g_Sys_ictrl = CSys_ictrl();
    g_Sys_ictrl.driver_msg = RegisterWindowMessageW(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
    return true;
  }
  // Handles the dialog's messages until `pred` holds (real time, 30 s).
  bool PumpUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 3000; i++) {
      hu::test::PumpMessages();
      if (pred()) return true;
      Sleep(10);
    }
    return pred();
  }
};

std::u16string Row(HWND list, int i) {
  WCHAR text[64] = {};
  ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return std::u16string(text);
}

TEST(DmbDirectOnTheChip, TuningBlock13_2ListsItsServices) {
  ChipUnit u;
  ASSERT_TRUE(u.Load());
  ASSERT_TRUE(u.PumpUntil([] {
    DWORD st[2] = {};
    g_Dmb_ictrl.Get_Status(st, sizeof(st));
    return (st[0] & DMB_SF_BOOTED) && (st[0] & DMB_SF_SERVICE);
  }));
  hu::test::FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CDirDMB dlg(CWnd::FromHandle(main.hwnd()));
  ASSERT_TRUE(dlg.Create(IDD_DIR_DMB, CWnd::FromHandle(main.hwnd())));
  // Direct mode now; the picture is left out (no graph here).
  dlg.KillTimer(CDirDMB::kEnterTimer);
  dlg.SendMessage(WM_TIMER, CDirDMB::kEnterTimer, 0);
  dlg.KillTimer(CDirDMB::kVideoTimer);
  WCHAR text[64] = {};
  ::GetDlgItemText(dlg.m_hWnd, IDC_DIR_DMB_CHANNEL, text, 64);
  EXPECT_EQ(u"Channel : 08-1", std::u16string(text));  // "KBS1 TV" plays
  dlg.dmbFreq = 7;  // 13-2, 213.008 MHz
  dlg.SendMessage(WM_COMMAND, IDC_DIR_DMB_TUNE, 0);
  HWND list = ::GetDlgItem(dlg.m_hWnd, IDC_DIR_DMB_LIST);
  EXPECT_TRUE(u.PumpUntil([&] {
    ::GetDlgItemText(dlg.m_hWnd, IDC_DIR_DMB_ENSEMBLE, text, 64);
    return std::u16string(text).rfind(u"Ensemble : MBC Seoul", 0) == 0;
  })) << hu::ToUtf8(std::u16string(text));
  ASSERT_EQ(2, ::SendMessage(list, LB_GETCOUNT, 0, 0));
  EXPECT_EQ(u"MBC TV", Row(list, 0));
  EXPECT_EQ(u"MBC Radio", Row(list, 1));
  // The records of the direct list, as the database view reads them: the
  // driver's read answers a count of records, the buffer holds them.
  ENSEMBLE_INFO e = {};
  SERVICE_INFO svc[2] = {};
  EXPECT_EQ(1u, g_Dmb_ictrl.Read_Ensemble(0, &e, svc, 2));
  EXPECT_EQ(0x1002, e.esb_id);
  EXPECT_EQ(0x1201u, svc[0].svc_id);
  EXPECT_EQ(0x1202u, svc[1].svc_id);
  dlg.DestroyWindow();
}

}  // namespace
