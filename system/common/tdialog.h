// TDialog: a modal dialog from a dialog-template resource, bound to the
// object like a TWnd: the dialog procedure hands every message from
// WM_INITDIALOG on to ProcessMessage (directly, not through WndProc).
#pragma once

#include "twnd.h"

class WINTOOLS_API TDialog : public TWnd {
 public:
  TDialog();
  ~TDialog() override;

  // Runs the dialog whose template id is the low 16 bits of m_nTemplateID;
  // returns the dialog call's result (-1 when there is no such template).
  virtual int DoModal(HINSTANCE hInst, HWND hParent);

 protected:
  static INT_PTR CALLBACK DlgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  int m_nTemplateID;
};
