/*
 * Shows a full-screen pop-up while a source is being switched to: the home background, a turning
 * frame and a caption. Show records the source, raises the window and has the main frame bring it
 * to the front. Becoming active starts the timer that advances the frame and repaints; losing
 * activation hides the window and stops the timer. Painting works only from the stored source and
 * frame, with the caption chosen afresh from the main frame's state.
 */
#include "LoadingWindow.h"

#include "ConductorDef.h"
#include "ConductorRes.h"
#include "MainFrm.h"
#include "PaintBuffer.h"
#include "buyercode.h"
#include "common.h"

LoadingWindow::LoadingWindow() : m_nFrame(0), m_nSource(-1) {}

void LoadingWindow::Show(int s) {
  m_nSource = s;
  HWND w = GetSafeHwnd();
  if (!w) return;
  SetWindowPos(w, HWND_TOP, 0, 0, 800, 480, SWP_SHOWWINDOW);
  InvalidateRect(w, NULL, FALSE);
  g_MainFrm.BringToFront(w);
}

// Returns 0 for no caption. Plain sources add up, so 11 gives 420 + 11 = 431. For SRC_EXTERN on
// Voxa the result follows m_nRearAuxSelect, which the next-source step sets before the pop-up is
// shown.
UINT LoadingWindow::CaptionOf(int s) const {
  const CMainFrm& m = g_MainFrm;
  if (m.IsVoxa()) {
    switch (s) {
      case SRC_VOXA_MEDIA: return IDB_CAPTION_VOXA_MEDIA;
      case SRC_MOVIE: return IDB_CAPTION_REAR_MOVIE;
      case SRC_MUSIC: return IDB_CAPTION_REAR_MUSIC;
      case SRC_TV:
        switch (m.TvKind()) {
          case TV_KIND_SATRADIO: return IDB_CAPTION_SATRADIO;
          case TV_KIND_DMB: return IDB_LOADING_CAPTION + SRC_TV;
          case TV_KIND_ANALOG: return IDB_CAPTION_TV;
          case TV_KIND_DVBT: return IDB_CAPTION_DVBT;
        }
        return 0;
      case SRC_EXTERN:
        switch (m.m_nRearAuxSelect) {
          case 1: return IDB_CAPTION_REAR_DVD;
          case 2:
          case 3: return IDB_CAPTION_REAR_AUX;
        }
        return 0;
    }
  } else if (m.IsRegion0or21()) {
    return 0;
  } else if (s == SRC_TV) {
    switch (m.TvKind()) {
      case TV_KIND_DMB: return IDB_LOADING_CAPTION + SRC_TV;
      case TV_KIND_ANALOG: return IDB_CAPTION_TV;
      case TV_KIND_DVBT: return IDB_CAPTION_DVBT;
    }
    return 0;
  }
  return s >= 0 && s <= 11 ? IDB_LOADING_CAPTION + s : 0;
}

LRESULT LoadingWindow::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: return 0;
    case WM_DESTROY:
      TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
      return 0;
    // Claims the erase as done; OnPaint draws the background itself, which avoids a flash between
    // frames.
    case WM_ERASEBKGND: return 1;
    case WM_ACTIVATE:
      m_nFrame = 0;
      if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
        SetTimer(hWnd, TIMER_LOADING_FRAME, 200, NULL);
      } else {
        ShowWindow(hWnd, SW_HIDE);
        KillTimer(hWnd, TIMER_LOADING_FRAME);
      }
      return 0;
    case WM_TIMER:
      if (wParam == TIMER_LOADING_FRAME) {
        // Wraps 7 to 0, matching pictures 400 to 407; at 200 ms a frame, one round takes 1.6
        // seconds.
        m_nFrame = (m_nFrame + 1) % 8;
        InvalidateRect(hWnd, NULL, FALSE);
        return 0;
      }
      break;
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void LoadingWindow::OnPaint(HWND hWnd) {
  CPaintBuffer paint(hWnd);
  HDC mem = paint.dc();
  HINSTANCE inst = GetInstance();
  DrawBitmap(mem, paint.rect(), IDB_BACKGROUND, inst);
  RECT frame = {365, 194, 434, 263};
  DrawBitmap(mem, &frame, IDB_LOADING_FRAME + m_nFrame, inst);
  UINT caption = CaptionOf(m_nSource);
  RECT text = {262, 295, 493, 330};
  if (caption) DrawBitmap(mem, &text, caption, inst);
}
