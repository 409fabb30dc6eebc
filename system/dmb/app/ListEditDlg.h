// CListEditDlg: the full-screen editor of the channel lists. The left
// column holds the list files' names (the main dialog's own list), the
// right column the channels of the list open for editing, six rows a page.
// The edited list lives in the driver; after the editor ends the main
// dialog reads `flags`, the left selection and `editName` to know what to
// reload.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>

#include "img_btn.h"
#include "img_check_box.h"
#include "img_dialog.h"

class CVKeyBoard;

// flags
enum : DWORD {
  EDIT_F_CHANGED = 1,
  EDIT_F_NEW_IN_USE = 16,
  EDIT_F_OPENED = 32,
  EDIT_F_SAVED_IN_USE = 64,
  EDIT_F_ERASED = 128,
  EDIT_F_KEY_DOWN = 0x100,
};

// paint
enum : DWORD { EDIT_P_LEFT = 1, EDIT_P_RIGHT = 2, EDIT_P_LEFT_SEL = 4, EDIT_P_RIGHT_SEL = 8, EDIT_P_HEADERS = 16 };

class CListEditDlg : public CImgDialog {
 public:
  using StringList = CList<CString, CString&>;
  CListEditDlg(StringList& names, CWnd* parent = nullptr);
  ~CListEditDlg() override;

  struct Column {
    DWORD lastPage = 0, page = 0, selection = 0, drawnSelection = 0;
  };
  static constexpr int kRows = 6;
  enum { kLeft = 0, kRight = 1 };

  void Set_List_Page(int column, DWORD selection);
  // Sets the names the editor starts from: the list in use and the channel
  // playing.
  void Set_In_Use(const CString& list_name, const CString& channel_name);

  int x = 0, y = 0;
  DWORD type = 0;
  DWORD channelCount = 0;
  StringList channels;
  StringList& listNames;
  DWORD paint = 19;
  DWORD flags = 0;
  Column col[2];
  CString editName, inUseName, leftHeader, rightHeader;
  CVKeyBoard* keyboard = nullptr;
  UINT skinctl_msg = 0;
  // Set by the main dialog when dmb closes: the editor ends asking nothing,
  // an unsaved change dropped.
  BOOL closing = FALSE;
  // The driver holds `editName` open as its edit list. Without it the
  // driver's lists are the list in use's: nothing of them is shown or
  // deleted here.
  BOOL listOpen = FALSE;
  // The last question or message shown, as "first|second", and how many.
  CString last_question;
  int questions = 0;

  // The column and row under a point of the window, or false.
  static bool Hit(POINT p, int* column, int* row);
  // Draws what `paint` asks for (public for the page-turn benchmark).
  void Draw(CDC* dc);
  int Result() const { return m_bModalEnded ? m_nModalResult : -1; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnListUp();
  afx_msg void OnListDown();
  afx_msg void OnChannelUp();
  afx_msg void OnChannelDown();
  afx_msg void OnDmb();
  afx_msg void OnDab();
  afx_msg void OnNew();
  afx_msg void OnOpen();
  afx_msg void OnSave();
  afx_msg void OnErase();
  afx_msg void OnDeleteChannel();
  afx_msg void OnMenu();
  afx_msg void OnExit();
  afx_msg void OnPaint();
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

 private:
  void Load_Channels();
  // Opens `name` as the edit list and shows its channels; a refusal shows
  // none and says so.
  void Open_List(const CString& name);
  void Open_Selected_List();
  BOOL Save_List();
  // Puts `name` in use; a refusal is said.
  BOOL Use_List(const CString& name);
  // The list in use saved here is loaded again, once the edit list is closed.
  void Reload_Saved_In_Use();
  void Save_Query();
  int Add_List_Name(const CString& name);
  void On_Skinctl(WPARAM code, LPARAM value);
  void Name_Entered();
  void Close_Keyboard();
  void Turn_Page(int column, int delta);
  void Choose_Type(DWORD new_type);
  void Redraw(DWORD what);
  int Ask(const CString& first, const CString* second, DWORD type);
  // The driver refused what the user asked of list `name`.
  void Refuse(const CString& name, LPCWSTR what);
  bool Is_In_Use(const CString& name) const;
  StringList& Items(int column) { return column == kLeft ? listNames : channels; }
  void Draw_Column(CDC* dc, int column);
  void Draw_Row(CDC* dc, int column, DWORD item, bool selected);

  HWND m_hMain = nullptr;
  CString inUseFile;  // the list in use as named, for its reload
  CImgBtn m_btnMenu, m_btnExit, m_btnListUp, m_btnListDown, m_btnChUp, m_btnChDown;
  CImgBtn m_btnNew, m_btnOpen, m_btnSave, m_btnErase, m_btnDelete;
  CImgCheckBox m_boxDmb, m_boxDab;
  CFont m_fontRow, m_fontCounter;
  CBitmap* m_pSelected = nullptr;
  CBitmap* m_pRowBk = nullptr;
  CBitmap* m_pCounterBk = nullptr;
};
