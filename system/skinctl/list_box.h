// CListBoxCtrl: a framed pop-up showing a list six rows at a time, with
// page buttons and a page counter; a tap on a row chooses it, a tap outside
// cancels. Modeless, it reports to a notify window with SKINCTL_MESSAGE.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>

#include "img_btn.h"
#include "img_dialog.h"

// Keeps the state of one pop-up list: a borrowed list, the selected index, the page shown and a
// set of flag bits. Callers set the list, the placement and, if wanted, the conductor, then open
// the box with DoModal or Create_ListBox. Index and page are held apart because the page buttons
// move only the page; row k of page p stands for entry 6 * p + k in drawing and in hit tests.
class AFX_EXT_CLASS CListBoxCtrl : public CImgDialog {
  DECLARE_DYNAMIC(CListBoxCtrl)
 public:
  explicit CListBoxCtrl(CWnd* parent = nullptr);
  ~CListBoxCtrl() override;

  void Set_Start_Position(RECT* placement, HWND notify);
  void Set_Conductor_Hwnd(HWND conductor) { m_hConductor = conductor; }
  void Set_List_Data(CList<CString, CString&>* list, DWORD selected);
  // Can still be read once the window is gone, which is how a modal caller learns the chosen
  // entry.
  DWORD Get_Select_Index() const { return m_dwSelect; }
  DWORD Get_Page() const { return m_dwPage; }
  DWORD Get_Last_Page() const { return m_dwLastPage; }
  BOOL Create_ListBox(CWnd* parent, RECT* placement, HWND notify);
  void Destroy_ListBox();

  static constexpr int kRows = 6;
  static constexpr UINT kRowTimer = 1;
  static constexpr UINT kRowTimerMs = 30;
  // Row k of the window, edges included.
  static RECT RowRect(int k) { return RECT{8, 3 + 44 * k, 405, 43 + 44 * k}; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnListUp();
  afx_msg void OnListDn();
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg void OnTimer(UINT id);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

  int Count() const { return m_pList ? static_cast<int>(m_pList->GetCount()) : 0; }
  void Activity();
  bool OnButtonArea(CImgBtn& b, POINT p, POINT* inside) const;

  RECT m_rcStart = {0, 0, 0, 0};
  HWND m_hNotify = nullptr;
  HWND m_hConductor = nullptr;
  DWORD m_dwPrevSelect = 0;
  DWORD m_dwSelect = 0;
  DWORD m_dwPage = 0;
  DWORD m_dwLastPage = 0;
  UINT m_nSkinctlMessage = 0;
  // Not owned and never freed here; Count treats null as an empty list.
  CList<CString, CString&>* m_pList = nullptr;
  CBitmap m_bmCounter;
  CBitmap m_bmBar;
  // Empty row backgrounds, captured at the first paint and laid back under the text at later ones.
  CBitmap m_bmRows[kRows];
  // Six rows have five gaps, with one line in each.
  CBitmap m_bmLines[5];
  CFont m_fontPage;
  CFont m_fontRow;
  CImgBtn m_btnUp;
  CImgBtn m_btnDown;
  UINT_PTR m_nTimer = 0;
  DWORD m_dwFlags = 0;
};

// Bits of m_dwFlags, kept distinct so that clearing LISTBOX_PRESSED on a release leaves the other
// two as they were.
enum : DWORD { LISTBOX_PRESSED = 4, LISTBOX_KEYDOWN = 8, LISTBOX_MODELESS = 16 };
