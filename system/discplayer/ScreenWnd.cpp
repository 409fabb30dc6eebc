#include "ScreenWnd.h"

#include "LoaderFrm.h"

HWND CScreenWnd::FrameHwnd() const { return m_pFrm ? m_pFrm->GetSafeHwnd() : NULL; }

HBITMAP CScreenWnd::Bitmap(UINT id) const { return m_pScreens ? m_pScreens->Bitmap(id) : NULL; }

BOOL CScreenWnd::AlternateSet() const {
  return m_pFrm->m_bLoadingShown || m_pFrm->WithoutPicture() || !m_pFrm->m_bVideoAllowed;
}
