// The iPod window KVO_Ghost_Ipod. It exists from backstage's start so that
// the main window and other programs find it; the iPod link itself (the
// POD1: transport, browsing, playback, artwork) is not in this program yet,
// so the iPod reads as not connected and the link operations do nothing.
#pragma once

#include <windows.h>

#include "twnd.h"

class CGhostIpod : public TWnd {
 public:
  // What the main window reads of the iPod.
  BOOL IsConnected() const { return m_bConnected; }
  BOOL IsDeviceOpen() const { return m_bDeviceOpen; }
  BYTE PlayState() const { return m_byPlayState; }  // 1 playing, 2 paused
  BOOL HasTitle() const { return m_bHasTitle; }
  WORD ModelNumber() const { return m_wModel; }
  BYTE PlayControlHoldOff() const { return m_byHoldOff; }
  void DecrementHoldOff() {
    if (m_byHoldOff) m_byHoldOff--;
  }

  // The play/pause toggle; every play-control command holds off the next
  // rear-zone action for two status records.
  void SendPlayControlToggle();
  void StartLink() {}
  void StopLink() {}

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  BOOL m_bConnected = FALSE;
  BOOL m_bDeviceOpen = FALSE;
  BYTE m_byPlayState = 0;
  BOOL m_bHasTitle = FALSE;
  WORD m_wModel = 0;
  BYTE m_byHoldOff = 0;
};

extern CGhostIpod g_GhostIpod;
