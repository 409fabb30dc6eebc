// CExternFrm: the auxiliary-video program's main window KVO_Extern (source
// 4). It shows video input port 1 full screen or beside the navigation
// program, gives the decoder up while the rear camera shows, and says "NOT
// CONNECTED!" while the input has no signal.
#pragma once

#include "AuxVideoFrm.h"
#include "ExternControlWnd.h"

class CExternFrm : public CAuxVideoFrm {
 public:
  CExternFrm();

  void ShowControls(BOOL show) override;
  CExternControlWnd& Control() { return m_Control; }

  WCHAR m_szNaviTitle[260] = {};
  BOOL m_bCameraActive = FALSE;
  int m_nAvPortByte = 0;
  BOOL m_bForceVideoRefresh = TRUE;
  // The first poll has drawn the screen: "NOT CONNECTED!" may show.
  BOOL m_bRefreshed = FALSE;

 protected:
  LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnCreate() override;
  void OnDestroy() override;
  void OnClose() override;
  void OnSize() override;
  void OnPoll() override;
  void OnRenderCheck() override;
  void OnHomeButton() override;
  LRESULT OnOther(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnKeyUp(int key);
  void OnAvPort(int byte);
  void OnCameraInfo(BOOL active);
  void ShowForSync();
  LRESULT OnPipChange(int type);
  void OnNaviSplit(int answer);
  HWND NaviWindow();

  CExternControlWnd m_Control;
  UINT m_uBroadcast = 0;
};

// Program entry.
int ExternMain(HINSTANCE hInst);
