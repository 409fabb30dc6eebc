// CVKeyBoard: the on-screen keyboard pop-up (28 character keys, 8 function
// keys, a text field) typing Korean through the Hangul automaton, English
// capitals or small letters, and digits and symbols. VKeyBD_* drive one
// library-wide keyboard.
#pragma once

#include <afxwin.h>

#include "img_edit.h"
#include "skinctl.h"

enum : DWORD { VKEY_MODE_KOREAN = 0, VKEY_MODE_ENGLISH = 1, VKEY_MODE_SMALL = 2, VKEY_MODE_NUMSYM = 3 };

struct VKeyEntry {
  RECT rect;              // in the keyboard's window, edges included
  const WCHAR* label[4];  // Korean, capitals, small, NUM/SYM; NULL: none
};
constexpr int kVKeyCount = 38;
constexpr int kVKeyCharacterKeys = 28;
constexpr int kVKeyDrawnKeys = 36;
HU_EXPORT extern const VKeyEntry g_VKeyTable[kVKeyCount];

class CHanAutomata;

class AFX_EXT_CLASS CVKeyBoard : public CDialog {
  DECLARE_DYNAMIC(CVKeyBoard)
 public:
  explicit CVKeyBoard(CWnd* parent = nullptr);
  ~CVKeyBoard() override;

  void Set_Main_Hwnd(HWND main) { m_hMainWnd = main; }
  void Set_Default_KeyType(DWORD mode) { m_dwMode = mode; }
  void Set_Initial_String(CString* text) { m_edit.Set_Default_Text_String(text); }
  void Set_Max_KeyLen(DWORD maximum) { m_edit.Set_Max_TextLen(maximum); }
  BOOL Create_VKeyBoard(CWnd* parent, CString* placeholder, DWORD maximum);
  void Destroy_VKeyBoard();
  LPCWSTR Get_InKey_Data() const { return m_edit.Get_Input_Text(); }
  BOOL Set_Window_Pos(RECT* placement);
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags);
  void Set_BKGnd_Img(UINT left_id, UINT middle_id, UINT right_id);
  void Set_Keyboard_Img(UINT key_normal, UINT key_pressed, UINT func_normal, UINT func_pressed);

  // The key under a point of the window, or -1.
  int Hit_Test(POINT p) const;
  // Applies a key as its release does.
  void Apply_Key(int key);
  DWORD Get_Mode() const { return m_dwMode; }
  DWORD Get_Case() const { return m_dwCase; }
  CImgEdit& Edit() { return m_edit; }
  // Draws one key, pressed or not, on `dc`; the whole keyboard when key < 0.
  void Draw_Key(CDC* dc, int key, bool pressed);
  void Draw_Keyboard(CDC* dc);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  int Column() const;
  const WCHAR* LabelOf(int key) const;
  void Notify(WPARAM code, bool post);
  void TypeKorean(WCHAR jamo);

  CImgEdit m_edit;
  CBitmap m_bmLeft, m_bmMiddle, m_bmRight;
  CBitmap m_bmKey, m_bmKeyPressed, m_bmFunc, m_bmFuncPressed;
  CFont m_fontKey, m_fontFunc;
  RECT m_rcWindow = {0, 0, 0, 0};
  DWORD m_dwMode = VKEY_MODE_KOREAN;
  DWORD m_dwCase = 1;
  HWND m_hMainWnd = nullptr;
  UINT m_nSkinctlMessage = 0;
  int m_nPressed = -1;
  DWORD m_dwModeless = 0;
};

SKINCTL_API int VKeyBD_Init(HWND main, LPCWSTR placeholder, DWORD maximum);
SKINCTL_API void VKeyBD_Get_InKeyData(LPWSTR destination, DWORD maximum);
SKINCTL_API HWND VKeyBD_Get_HWND();
SKINCTL_API void VKeyBD_Deinit();
