// The demo screen: a full-screen TWnd window that owns a CButtonProc group
// and draws the status bar through statusdraw, touched through the window
// system and saved from the composed front screen as demo-screen.png.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "buttonproc.h"
#include "gdi/display_control.h"
#include "hu/testing_windows.h"
#include "statusdraw.h"
#include "twnd.h"
#include "win/control.h"

namespace {

constexpr UINT IDB_PAGE = 500;
constexpr COLORREF kPage = 0x1E2A36;     // tests read the screen as 0x00RRGGBB
constexpr COLORREF kButton = 0x3A5A7A;
constexpr COLORREF kBar = 0x101820;      // statusdraw's bar background
constexpr COLORREF kLevel8 = 0x1880B0;   // statusdraw's volume picture of level 8

class CDemoFrm : public TWnd {
 public:
  std::vector<WPARAM> events;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    switch (uMsg) {
      case WM_CREATE:
        OnCreate(hWnd);
        return 0;
      case WM_PAINT:
        OnPaint(hWnd);
        return 0;
      case WM_LBUTTONDOWN:
        m_Buttons.OnLButtonDown(hWnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
      case WM_LBUTTONUP:
        m_Buttons.OnLButtonUp(hWnd);
        return 0;
      case WM_BUTTON_EVENT:
        events.push_back(wParam);
        return 0;
    }
    return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
  }

 private:
  void OnCreate(HWND hWnd) {
    m_Buttons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, hWnd, NULL, GetInstance());
    const DWORD kinds[4] = {BUTTON_KIND_PUSH, BUTTON_KIND_PUSH, BUTTON_KIND_REPEAT, BUTTON_KIND_RELEASE};
    for (int i = 0; i < 4; i++) {
      RECT rc = {40 + i * 190, 80, 200 + i * 190, 160};
      m_Buttons.AddButton(i, kinds[i], BUTTON_STATE_NORMAL, BUTTON_STYLE_VISIBLE, rc, 501 + i, 0);
      m_Buttons.AddButton(i, kinds[i], BUTTON_STATE_PRESSED, BUTTON_STYLE_VISIBLE, rc, 511 + i, 0);
    }
  }
  void OnPaint(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    DrawBitmap(hdc, 0, 0, static_cast<DWORD>(IDB_PAGE), GetInstance());
    m_Buttons.DrawButtons(hdc);
    DrawUBarExecute(hdc, 0);
    DrawUBarStatus(hdc, 0, 0);
    DrawTime(hdc, 0, 0);
    DrawVolume(hdc, 0);
    EndPaint(hWnd, &ps);
  }

  CButtonProc m_Buttons;
};

TEST(DemoScreen, WindowWithButtonsAndStatusBarSavedAsPng) {
  hu::test::Unit unit({.manual_clock = true});
  SetStatusdraw_BUYERINDEX(4);  // a DMB edition of region 1: the normal layout
  SetStatusdraw_LCID(1);
  SetStatusdraw_TIME(10, 42);
  SetStatusdraw_VOLUME(0, 17);
  SetStatusdraw_BT(1);
  SetStatusdraw_DISC(1);
  for (int source : {1, 2, 6}) SetStatusdraw_EXECUTE(source, 1);

  CDemoFrm frm;
  ASSERT_TRUE(frm.Create(0, TEXT("KVO_Demo"), TEXT("KVO_Demo"), WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                         GetModuleHandle(NULL)));
  hu::test::PumpMessages();

  // Hold "VOL +" for a third of a second: pressed look, press and two repeats.
  hu::win::InjectTouch(hu::win::Touch::kDown, 500, 120);
  hu::test::RunFor(unit, 330);
  EXPECT_EQ((std::vector<WPARAM>{MAKEWPARAM(2, BUTTON_EVENT_PRESS), MAKEWPARAM(2, BUTTON_EVENT_REPEAT),
                                 MAKEWPARAM(2, BUTTON_EVENT_REPEAT)}),
            frm.events);

  hu::ScreenImage screen;
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kFront, &screen));
  EXPECT_EQ(kPage, screen.At(20, 20));
  EXPECT_EQ(kButton, screen.At(45, 85));              // RADIO, normal
  EXPECT_NE(kButton, screen.At(425, 85));             // VOL +, pressed
  EXPECT_NE(kPage, screen.At(425, 85));
  EXPECT_EQ(kBar, screen.At(500, 470));                // the source row past its three icons
  EXPECT_EQ(kLevel8, screen.At(692 + 5, 197 + 5));     // the volume pop-up
  EXPECT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, hu::test::BuildPath("demo-screen.png")));

  hu::win::InjectTouch(hu::win::Touch::kUp, 500, 120);
  hu::test::RunFor(unit, 500);
  EXPECT_EQ(3u, frm.events.size());
  frm.Destroy();
}

}  // namespace
