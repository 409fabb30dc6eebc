// layerctl's hidden window "KVO_Layerctl": draws the rear movie's subtitle
// or error line on layer 2 of the rear video output, from the texts the
// movie player sends by WM_COPYDATA (CD_REARVID_*), and keeps the rear
// video signal on while it exists.
#pragma once

#include "DLCtrl.h"
#include "twnd.h"

#define LAYERCTL_NAME TEXT("KVO_Layerctl")
#define LAYERCTL_WIDTH 720
#define LAYERCTL_LAYER 2
#define IOCTL_DISP_REAR_SIGNAL 0xE004294C

class CLayerctlWnd : public TWnd {
 public:
  CLayerctlWnd();
  ~CLayerctlWnd() override;

  int GetLayerHeight() const { return m_nHeight; }
  int GetTopOffset() const { return m_nTopOffset; }
  DWORD GetLayerState() const { return m_dwLayerState; }
  COLORREF GetColorKey() const { return m_crKey; }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  void OnCopyData(const COPYDATASTRUCT* pcds);
  void SetUpLayer();
  void DrawRearText(LPCWSTR pszText);
  void ClearLayer();

  CDLCtrl* m_pDLCtrl;
  HDC m_hMemDC;
  COLORREF m_crKey;
  DWORD m_dwLayerState;  // 3 not set up, 0 set up
  int m_nHeight;
  int m_nTopOffset;
  DWORD m_dwRegion;
};

// The renderer's colour key setting; 0x090909 without one.
COLORREF ReadKeyColor();
BOOL SetRearSignalOnOff(BOOL bOn);
// The program: one instance, its window and message loop.
int LayerctlMain(HINSTANCE hInstance);
