/*
 * Shows, times out and paints the status pop-up. Show picks size, shape and place for a layout and
 * arms a 100 ms timer; ProcessMessage counts its ticks down and ends in Hide, and a press or Touch
 * refills the count. The media buttons report back as WM_BUTTON_EVENT, and OnMediaButton passes
 * the matching key to the first running audio/video program. Nothing shown is cached except the
 * text: OnPaint reads mute and volume from g_MainFrm each time. SetText only stores, so a Show or
 * Touch must follow for new text to be painted.
 */
#include "NaviStatusWindow.h"

#include <stdlib.h>
#include <string.h>

#include "ConductorDef.h"
#include "ConductorRes.h"
#include "GhostLoader.h"
#include "MainFrm.h"
#include "PaintBuffer.h"
#include "buyercode.h"
#include "common.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

// The audio/video sources whose program the tall layout's keys reach.
BOOL AnyMediaRunning() {
  // OnMediaButton walks the same list in the same order. A source added only here would bring up
  // the tall layout with keys that find no target.
  for (int s : {1, 2, 3, 5, 6, 7, 8})
    if (g_MainFrm.m_bRunning[s]) return TRUE;
  return FALSE;
}

}  // namespace

NaviStatusWindow::NaviStatusWindow() : m_nCountdown(0), m_bPressed(0), m_nPressX(0), m_nPressY(0), m_szText() {}

// Two volume steps share one bitmap: 8 and 9, while below VOLUME_MAX, both give the base plus 4.
// Volume 1 still shows the same bar as 0, and values out of range are held at the first or the
// last bitmap.
UINT NaviStatusWindow::VolumeBarOf(int volume) {
  if (volume < 1) return IDB_VOLUME_BAR;
  if (volume < VOLUME_MAX) return IDB_VOLUME_BAR + volume / 2;
  return IDB_VOLUME_BAR + 15;
}

void NaviStatusWindow::Show(int layout) {
  CMainFrm& m = g_MainFrm;
  HWND w = GetSafeHwnd();
  if (!w || m.IsRegion0or21() || m.IsVoxa()) return;
  m_nCountdown = STATUS_POPUP_TICKS;
  SetTimer(w, TIMER_STATUS_POPUP, 100, NULL);

  const BOOL media = AnyMediaRunning();
  HRGN rgn = NULL;
  // Only the tall layout needs a shaped region from the resource; the strips, and layout 1 without
  // media, take a plain 800 x 32 one. If the resource cannot be loaded, rgn stays NULL and the
  // window keeps the region it had.
  if (layout == 1 && media) {
    DWORD size = 0;
    LPVOID data = LoadCustomResource(GetInstance(), IDR_STATUS_REGION, TEXT("RGN"), &size);
    if (data) {
      rgn = ExtCreateRegion(NULL, size, static_cast<const RGNDATA*>(data));
      LocalFree(data);
    }
  } else {
    rgn = CreateRectRgn(0, 0, 800, 32);
  }
  // After a successful call the system owns the region, so it must not be deleted here. FALSE
  // leaves the repaint to the InvalidateRect below.
  if (rgn) SetWindowRgn(w, rgn, FALSE);

  // These values are layout 0, the bottom strip (448 + 32 = 480). Layout 1 moves to the top;
  // layout 2 changes only the width.
  int x = 0, y = 448, width = 578, height = 32;
  if (layout == 1) {
    y = 0;
    width = 800;
    height = media ? 480 : 32;
  } else if (layout == 2) {
    BOOL split = m.m_nSplitScreen == 1 || m.m_nSplitScreen == 2;
    // A disc without picture (track or file disc) leaves the video side free.
    const int discType = g_GhostLoader.DiscKind();
    // The strip stays at 578 when the video lock bit is set, or when the screen is split and a
    // source without picture runs; otherwise it spans all 800.
    BOOL narrow = (m.m_bAvPort.load() & AVPORT_VIDEO_LOCK) ||
                  (split && (m.m_bRunning[SRC_RADIO] || (m.m_bRunning[SRC_IPOD] && m.m_nIpodVideo == 0) ||
                             (m.m_bRunning[SRC_DISC] && (discType == 2 || discType == 4)) ||
                             m.m_bRunning[SRC_MUSIC]));
    width = narrow ? 578 : 800;
  }
  SetWindowPos(w, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW);
  InvalidateRect(w, NULL, FALSE);
  // The timer hides the pop-up on its next tick unless it is the foreground window, so making it
  // visible is not enough.
  m.BringToFront(w);
}

void NaviStatusWindow::Hide() {
  HWND w = GetSafeHwnd();
  if (!w) return;
  ShowWindow(w, SW_HIDE);
  m_nCountdown = 0;
  KillTimer(w, TIMER_STATUS_POPUP);
}

void NaviStatusWindow::HideAndClear() {
  Hide();
  memset(m_szText, 0, sizeof(m_szText));
}

// Does not show a hidden window. SetTimer with the same id replaces the running timer, so repeated
// calls never stack timers.
void NaviStatusWindow::Touch() {
  HWND w = GetSafeHwnd();
  if (!w) return;
  m_nCountdown = STATUS_POPUP_TICKS;
  InvalidateRect(w, NULL, FALSE);
  SetTimer(w, TIMER_STATUS_POPUP, 100, NULL);
}

// Text longer than 259 characters is cut. wcsncpy adds no terminator then, hence the one set by
// hand.
void NaviStatusWindow::SetText(LPCWSTR text) {
  wcsncpy(m_szText, text, 259);
  m_szText[259] = 0;
}

LRESULT NaviStatusWindow::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) {
    // The key lets go unsent; a deactivation after it finds nothing held.
    m_MediaButtons.CancelPress(hWnd);
    m_bPressed = 0;
  }
  switch (uMsg) {
    case WM_CREATE:
      OnCreate(hWnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hWnd, TIMER_STATUS_POPUP);
      TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
      return 0;
    // OnPaint draws the background bitmap itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      m_MediaButtons.OnLButtonDown(hWnd, LOWORD(lParam), HIWORD(lParam));
      m_nCountdown = STATUS_POPUP_TICKS;
      m_bPressed = 1;
      m_nPressX = LOWORD(lParam);
      m_nPressY = HIWORD(lParam);
      return 0;
    case WM_LBUTTONUP:
      m_MediaButtons.OnLButtonUp(hWnd);
      m_bPressed = 0;
      return 0;
    case WM_ACTIVATE:
      // A press is not left hanging when the pop-up loses activation.
      if (LOWORD(wParam) != WA_ACTIVE && LOWORD(wParam) != WA_CLICKACTIVE && m_bPressed) {
        m_MediaButtons.OnLButtonUp(hWnd);
        m_bPressed = 0;
      }
      return 0;
    case WM_BUTTON_EVENT:
      OnMediaButton(wParam);
      return 0;
    case WM_TIMER:
      if (wParam != TIMER_STATUS_POPUP) break;
      if (GetForegroundWindow() == hWnd) {
        // A count of 1 drops to 0 and hides; the test for above 0 keeps a stray tick after Hide
        // from counting below zero.
        if (m_nCountdown > 0 && --m_nCountdown == 0) Hide();
      } else {
        Hide();
      }
      return 0;
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void NaviStatusWindow::OnCreate(HWND hWnd) {
  m_MediaButtons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, hWnd, NULL, GetInstance());
  // All four keys start at y 137 or lower, outside the 32-pixel strips, so only the tall layout
  // brings them into view. Key i uses bitmaps 2i and 2i + 1: key 2 takes offsets 4 and 5.
  const RECT rects[4] = {{4, 137, 134, 213}, {4, 214, 134, 290}, {4, 291, 69, 367}, {69, 291, 134, 367}};
  for (int i = 0; i < 4; i++) {
    m_MediaButtons.AddButton(i, 3, 0, 0x10000000, rects[i], IDB_MEDIA_BUTTON + 2 * i, 0);
    m_MediaButtons.AddButton(i, 3, 1, 0x10000000, rects[i], IDB_MEDIA_BUTTON + 2 * i + 1, 0);
  }
}

void NaviStatusWindow::OnMediaButton(WPARAM wParam) {
  static const int kKeys[4] = {KEY_PLAY_PAUSE, KEY_STOP, KEY_PREVIOUS, KEY_NEXT};
  int index = LOWORD(wParam), event = HIWORD(wParam);
  if (event != 3 || index < 0 || index > 3) return;
  CMainFrm& m = g_MainFrm;
  HWND target = NULL;
  for (int s : {1, 2, 3, 5, 6, 7, 8}) {
    if (!m.m_bRunning[s]) continue;
    if (s == SRC_TV) {
      static const LPCWSTR kTv[5] = {NULL, NULL, TEXT("KVO_DMB"), TEXT("KVO_TV"), TEXT("KVO_DvbT")};
      int tv = m.TvKind();
      target = tv >= 2 && tv <= 4 ? FindWindow(NULL, kTv[tv]) : NULL;
    } else {
      target = m.FindSourceWindow(s, FALSE);
    }
    // The first running source decides, even when its window was not found; the key is then
    // dropped rather than given to a later source.
    break;
  }
  if (!target) return;
  m.KeyToWindow(target, kKeys[index], 0);
  m.KeyToWindow(target, kKeys[index], 1);
}

void NaviStatusWindow::OnPaint(HWND hWnd) {
  CMainFrm& m = g_MainFrm;
  CPaintBuffer paint(hWnd);
  HDC mem = paint.dc();
  HINSTANCE inst = GetInstance();
  DrawBitmap(mem, paint.rect(), IDB_STATUS_POPUP, inst);
  m_MediaButtons.DrawButtons(mem);

  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, RGB(200, 220, 226));
  LOGFONT lf;
  GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  _snwprintf(lf.lfFaceName, LF_FACESIZE, TEXT("%s"), TEXT("굴림"));
  lf.lfHeight = 26;
  lf.lfWeight = 400;
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(mem, font);
  // Arabize may return NULL, and the text is then drawn as stored. A returned buffer belongs to
  // this method; free accepts NULL as well.
  LPWSTR shaped = Arabize(m_szText);
  RECT text = {5, 0, 385, 32};
  DrawText(mem, shaped ? shaped : m_szText, -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
  free(shaped);

  RECT mute = {393, 2, 422, 31};
  DrawBitmap(mem, &mute, m.m_bMute.load() ? IDB_MUTED : IDB_NOT_MUTED, inst);
  RECT bar = {432, 2, 548, 31};
  DrawBitmap(mem, &bar, VolumeBarOf(m.m_nVolume.load()), inst);
  WCHAR number[16];
  _snwprintf(number, ARRAYSIZE(number), TEXT("%d"), m.m_nVolume.load());
  RECT num = {548, 0, 578, 32};
  DrawText(mem, number, -1, &num, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  DrawUBarStatus(mem, 1, 0);
  DrawTime(mem, 1, 0);
  // The font must be out of the DC before it is deleted, as GDI does not release an object that is
  // still selected.
  SelectObject(mem, oldFont);
  DeleteObject(font);
}
