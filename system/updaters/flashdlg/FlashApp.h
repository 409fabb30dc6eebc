// The entry of each flash program: its dialog, modal, until it closes.
#pragma once

#include <tchar.h>

#include "FlashDlg.h"

template <class Dialog>
class CFlashApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    Dialog dlg;
    // The board's files sit beside the program.
    TCHAR path[MAX_PATH];
    DWORD n = GetModuleFileName(NULL, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      TCHAR* slash = _tcsrchr(path, TEXT('\\'));
      if (slash) {
        slash[1] = 0;
        _sntprintf(dlg.m_szFolder, ARRAYSIZE(dlg.m_szFolder), TEXT("%s"), path);
      }
    }
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = NULL;
    return FALSE;
  }
};
