// Each pop-up of dmb as the unit's screen shows it, against dmbfake, saved
// as dmb-NAME.png in the build folder.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "Cx25874Dlg.h"
#include "DirDmb.h"
#include "DmbRes.h"
#include "DmbTestDlg.h"
#include "FciRegDlg.h"
#include "ListEditDlg.h"
#include "OverlayMsgDlg.h"
#include "RegViewDlg.h"
#include "Scan.h"
#include "SysInfoView.h"
#include "TpegMon.h"
#include "VersionDlg.h"
#include "dmb_app_fixture.h"
#include "gdi/display_control.h"
#include "hu/testing_windows.h"
#include "popups_fixture.h"
#include "vkeyboard.h"

namespace {

using hu::test::FakeWindow;

// Sets each dialog up over an 800 by 480 window painted in one dark colour, feeds it from the fake
// driver and saves the screen as a picture. A test fills the fake's tables, creates the dialog,
// presses what is needed to load its data, saves and destroys it. The order matters where a dialog
// reads the driver while it is created. The pictures are not compared with anything; a test fails
// when a dialog cannot be created or a picture cannot be saved, and the direct-mode one also
// checks a few pixels.
struct Screen : DmbAppFixture {
  FakeWindow back{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  Screen() {
    ::SetWindowPos(back.hwnd(), HWND_TOP, 0, 0, 800, 480, 0);
    HDC dc = ::GetDC(back.hwnd());
    RECT all = {0, 0, 800, 480};
    // RGB(9, 9, 9) is 0x090909, the key colour CSys_ictrl falls back to when the registry names
    // none, so the backdrop looks like the place of the video.
    HBRUSH b = ::CreateSolidBrush(RGB(9, 9, 9));
    ::FillRect(dc, &all, b);
    ::DeleteObject(b);
    ::ReleaseDC(back.hwnd(), dc);
    Status(0x400001, 0);
  }
  CWnd* Parent() { return CWnd::FromHandle(back.hwnd()); }
  void Save(const char* name) {
    // Pending notices and paints are handled first, or the picture would show the dialog before
    // them.
    hu::test::RunFor(unit, 0);
    EXPECT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, hu::test::BuildPath(std::string("dmb-") + name + ".png")));
  }
};

TEST(DmbScreens, TheScanMidScan) {
  Screen s;
  {
    std::lock_guard<std::mutex> g(s.fake.lock);
    s.fake.ensemble_names[0] = "KBS Seoul";
    s.fake.ensemble_names[1] = "MBC Seoul";
  }
  CScan dlg(s.Parent());
  dlg.window = {154, 115, 488, 281};
  ASSERT_TRUE(dlg.Create(IDD_SCAN, s.Parent()));
  hu::test::RunFor(s.unit, 0);
  // The four notices wait in the queue until Save pumps them. Positions count from 0, so the
  // picture ends on "10 / 21", with KBS Seoul on the upper line and MBC Seoul on the lower.
  DmbFakeNotify(MSG_SCAN_PROGRESS, (6 << 16) | 21);
  DmbFakeNotify(MSG_ENSEMBLE_FOUND, 0);
  DmbFakeNotify(MSG_SCAN_PROGRESS, (9 << 16) | 21);
  DmbFakeNotify(MSG_ENSEMBLE_FOUND, 1);
  s.Save("scan");
  dlg.DestroyWindow();
  std::lock_guard<std::mutex> g(s.fake.lock);
  s.fake.ensemble_names.clear();
}

TEST(DmbScreens, TheEditorAndItsKeyboard) {
  Screen s;
  {
    std::lock_guard<std::mutex> g(s.fake.lock);
    s.fake.service_number[0] = 8;
    const char* names[] = {"KBS1 TV", "KBS2 TV", "MBC TV", "SBS TV", "YTN DMB", "QBS", "U1 Media", "MYN"};
    for (DWORD i = 0; i < 8; i++) s.fake.service_names[{0, i}] = names[i];
    s.fake.last_index[0] = 2;
  }
  CListEditDlg::StringList names;
  for (const char16_t* n : {u"KVO_TEST_air", u"seoul", u"busan", u"daejeon", u"gwangju", u"incheon", u"jeju"}) {
    CString s16(n);
    names.AddTail(s16);
  }
  CListEditDlg dlg(names, s.Parent());
  // The page and the names in use are handed over before the window exists, so its first picture
  // already shows them.
  dlg.Set_List_Page(CListEditDlg::kLeft, 1);
  dlg.Set_In_Use(CString(TEXT("seoul")), CString(TEXT("MBC TV")));
  ASSERT_TRUE(dlg.Create(IDD_LIST_EDIT, s.Parent()));
  dlg.ShowWindow(SW_SHOW);
  s.Save("editor");
  dlg.SendMessage(WM_COMMAND, IDC_EDIT_NEW, 0);
  // The keyboard is made by the New button; the test stops here if it is missing, since the next
  // lines use the pointer.
  ASSERT_NE(nullptr, dlg.keyboard);
  dlg.keyboard->Set_Default_KeyType(VKEY_MODE_ENGLISH);
  // The text goes straight into the keyboard's edit instead of through its keys, so a repaint is
  // asked for before the second picture.
  dlg.keyboard->Edit().Add_String_Data(TEXT("KVO_TEST_1"));
  dlg.keyboard->Invalidate();
  s.Save("editor-keyboard");
  dlg.DestroyWindow();
  std::lock_guard<std::mutex> g(s.fake.lock);
  s.fake.service_names.clear();
  s.fake.service_number.clear();
}

TEST(DmbScreens, TheMenuAndItsDialogs) {
  Screen s;
  {
    std::lock_guard<std::mutex> g(s.fake.lock);
    s.fake.last_service[0] = 0;
    s.fake.last_service[1] = 1;
    s.fake.last_service[2] = 3;
    s.fake.service_names[{0, 1}] = "MBC TV";
    // Room for 76 registers of four bytes, with only the lowest byte set to three times the
    // register's number. The last one gives 75 * 3 = 225, which still fits a byte.
    std::vector<BYTE> regs(76 * 4);
    for (size_t i = 0; i < regs.size(); i += 4) regs[i] = static_cast<BYTE>(i / 4 * 3);
    s.fake.contexts[{1, 0}] = regs;
    std::vector<BYTE> dac(92 * 4);
    // Likewise 92 values counting up from 0x10; the last is 0x10 + 91 = 0x6B.
    for (size_t i = 0; i < dac.size(); i += 4) dac[i] = static_cast<BYTE>(0x10 + i / 4);
    s.fake.contexts[{14, 0}] = dac;
    ENSEMBLE_INFO e = {};
    e.vs_num = 2;
    e.esb_id = 0x4001;
    e.label_len = 9;
    memcpy(e.label, "KBS Seoul", 9);
    e.no_svc = 2;
    e.freq_idx = 7;
    std::vector<BYTE> eb(sizeof(e));
    memcpy(eb.data(), &e, sizeof(e));
    s.fake.contexts[{8, 0}] = eb;
    SERVICE_INFO sv[2] = {};
    sv[0].label_len = 7;
    memcpy(sv[0].label, "KBS1 TV", 7);
    // The transport sits from bit 7 up and the type in bits 1 to 6: 3 is packet mode and 24 an
    // MPEG-2 transport stream. The second service's 0x0002 is stream audio of type 1.
    sv[0].primary_sc_type = (3 << 7) | (24 << 1);
    sv[1].primary_sc_type = 0x0002;
    std::vector<BYTE> sb(sizeof(sv));
    memcpy(sb.data(), sv, sizeof(sv));
    s.fake.contexts[{9, 0}] = sb;
    // One ensemble with two services, as little-endian words. The second count has to agree with
    // no_svc and with the two records above.
    s.fake.replies[{DMB_IOCTL(18), 0}] = {{1, 0, 0, 0}};
    s.fake.replies[{DMB_IOCTL(19), 0}] = {{2, 0, 0, 0}};
  }
  CDmbTestDlg menu(s.Parent());
  ASSERT_TRUE(menu.Create(IDD_DMB_TEST, s.Parent()));
  s.Save("menu");
  // Each dialog is destroyed before the next is created, so none is left standing in a later
  // picture.
  menu.DestroyWindow();
  {
    CVersionDlg d(s.Parent());
    ASSERT_TRUE(d.Create(IDD_VERSION, s.Parent()));
    s.Save("version");
    d.DestroyWindow();
  }
  {
    CFciRegDlg d(s.Parent());
    ASSERT_TRUE(d.Create(IDD_FCI_REG, s.Parent()));
    s.Save("fci");
    d.DestroyWindow();
  }
  {
    CRegViewDlg d(s.Parent());
    ASSERT_TRUE(d.Create(IDD_REG_VIEW, s.Parent()));
    // The list is filled by the Read button, so it is pressed before the picture is taken.
    d.SendMessage(WM_COMMAND, IDC_REG_READ, 0);
    s.Save("register-view");
    d.DestroyWindow();
  }
  {
    CCx25874Dlg d(s.Parent());
    ASSERT_TRUE(d.Create(IDD_CX25874, s.Parent()));
    d.SendMessage(WM_COMMAND, IDC_CX_UPDATE, 0);
    s.Save("video-dac");
    d.DestroyWindow();
  }
  {
    CSysINfo_View d(s.Parent());
    ASSERT_TRUE(d.Create(IDD_SYSINFO_VIEW, s.Parent()));
    // Choosing the ensemble record comes first, because Read shows whatever kind is selected.
    d.SendMessage(WM_COMMAND, IDC_DB_ESB, 0);
    d.SendMessage(WM_COMMAND, IDC_DB_READ, 0);
    s.Save("db-view");
    d.DestroyWindow();
  }
}

TEST(DmbScreens, DirectModeOnBlock13_2) {
  Screen s;
  using popups::Words;
  {
    std::lock_guard<std::mutex> g(s.fake.lock);
    s.fake.replies[{DMB_IOCTL(18), 0}] = {Words({1})};
    s.fake.replies[{DMB_IOCTL(23), 0}] = {Words({0, 1, 0})};
    s.fake.replies[{DMB_IOCTL(28), 0}] = {Words({7, 0xFFFFFFFF})};
    // Three services, to match the three names given below for ensemble 0.
    s.fake.replies[{DMB_IOCTL(19), 0}] = {Words({3})};
    s.fake.replies[{DMB_IOCTL(38), 0}] = {Words({0x13, 0x80000050, 12, 0x5})};
    s.fake.ensemble_names[0] = "KBS";
    s.fake.ex_service_names[{0, 0}] = "KBS1 TV";
    s.fake.ex_service_names[{0, 1}] = "KBS2 TV";
    s.fake.ex_service_names[{0, 2}] = "KBS Radio";
  }
  CDirDMB d(s.Parent());
  ASSERT_TRUE(d.Create(IDD_DIR_DMB, s.Parent()));
  hu::test::RunFor(s.unit, 1);
  // Stopped before the clock runs on for a second, so the video timer does not fire during the
  // monitor's run.
  d.KillTimer(CDirDMB::kVideoTimer);
  d.SendMessage(WM_COMMAND, IDC_DIR_DMB_MON, 0);
  hu::test::RunFor(s.unit, 1000);
  s.Save("direct");
  // The picture's place holds the renderer's key colour, the rest the face.
  HDC dc = ::GetDC(d.m_hWnd);
  // Two points near opposite corners of the picture's place, then one below it and one to its
  // left, which must show the grey face.
  EXPECT_EQ(RGB(9, 9, 9), ::GetPixel(dc, 587, 225));
  EXPECT_EQ(RGB(9, 9, 9), ::GetPixel(dc, 789, 434));
  EXPECT_EQ(RGB(192, 192, 192), ::GetPixel(dc, 587, 460));
  EXPECT_EQ(RGB(192, 192, 192), ::GetPixel(dc, 384, 225));
  ::ReleaseDC(d.m_hWnd, dc);
  d.DestroyWindow();
  std::lock_guard<std::mutex> g(s.fake.lock);
  s.fake.ensemble_names.clear();
  s.fake.ex_service_names.clear();
}

TEST(DmbScreens, TheTpegMonitorOnTwoChips) {
  Screen s;
  // Replaces the fixture's flags before the dialog is created.
  s.Status(0x38090, 0);
  CTpeg_Mon d(s.Parent());
  ASSERT_TRUE(d.Create(IDD_TPEG_MON, s.Parent()));
  hu::test::RunFor(s.unit, 1);
  // The kind is in the high word: 3 gives 0x30006. Kind 0 is sent twice, so its count should
  // differ from those of 3 and 4.
  for (DWORD t : {0u, 0u, 3u, 4u})
    d.SendMessage(g_Sys_ictrl.driver_msg, CTpeg_Mon::kMsgRxData, (t << 16) | 6);
  d.SendMessage(g_Sys_ictrl.driver_msg, CTpeg_Mon::kMsgPktRate, 37);
  s.Save("tpeg-monitor");
  d.DestroyWindow();
}

TEST(DmbScreens, TheOverlayOverTheKeyColour) {
  Screen s;
  // The backdrop stands in for the video, so the overlay is seen against one even colour.
  COverlayMsgDlg d(s.Parent());
  ASSERT_TRUE(d.Create(IDD_OVERLAY, s.Parent()));
  d.Overlay_WinSize_Ctrl(3);
  d.Set_Overlay_Text(TEXT("KBS1 TV"));
  s.Save("overlay");
  d.DestroyWindow();
}

}  // namespace
