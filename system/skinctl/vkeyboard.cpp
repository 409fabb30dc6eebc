/*
 * Runs an on-screen keyboard from one table of key rectangles and labels. A press finds the key
 * and shows it pressed; the release applies it, which types into the edit field, changes the mode,
 * or posts IDOK or IDCANCEL to the dialog. The mode and case choose the label column that both
 * drawing and typing read, and Korean letters pass through a shared automaton that lives from
 * OnInitDialog to OnDestroy. A modeless keyboard reports to the main window and stays open until
 * it is destroyed; a modal one ends itself with EndDialog.
 */
#include "vkeyboard.h"

#include <new>

#include "han_automata.h"
#include "img_btn.h"
#include "shell_messages.h"
#include "skinctl_singletons.h"

IMPLEMENT_DYNAMIC(CVKeyBoard, CDialog)

BEGIN_MESSAGE_MAP(CVKeyBoard, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_DESTROY()
END_MESSAGE_MAP()

#define K4(k, c, s, n) {k, c, s, n}
#define ALL4(t) {t, t, t, t}

const VKeyEntry g_VKeyTable[kVKeyCount] = {
    {{19, 59, 92, 123}, K4(u"\u3131", u"A", u"a", u"1")},
    {{92, 59, 165, 123}, K4(u"\u3132", u"B", u"b", u"2")},
    {{165, 59, 238, 123}, K4(u"\u3134", u"C", u"c", u"3")},
    {{238, 59, 311, 123}, K4(u"\u3137", u"D", u"d", u"'")},
    {{311, 59, 384, 123}, K4(u"\u314F", u"E", u"e", u"~")},
    {{384, 59, 457, 123}, K4(u"\u3151", u"F", u"f", u"!")},
    {{457, 59, 530, 123}, K4(u"\u3153", u"G", u"g", u"@")},
    {{19, 124, 92, 186}, K4(u"\u3139", u"H", u"h", u"4")},
    {{92, 124, 165, 186}, K4(u"\u3141", u"I", u"i", u"5")},
    {{165, 124, 238, 186}, K4(u"\u3142", u"J", u"j", u"6")},
    {{238, 124, 311, 186}, K4(u"\u3145", u"K", u"k", u"#")},
    {{311, 124, 384, 186}, K4(u"\u3155", u"L", u"l", u"$")},
    {{384, 124, 457, 186}, K4(u"\u3157", u"M", u"m", u"%")},
    {{457, 124, 530, 186}, K4(u"\u315B", u"N", u"n", u"^")},
    {{19, 187, 92, 251}, K4(u"\u3146", u"O", u"o", u"7")},
    {{92, 187, 165, 251}, K4(u"\u3147", u"P", u"p", u"8")},
    {{165, 187, 238, 251}, K4(u"\u3148", u"Q", u"q", u"9")},
    {{238, 187, 311, 251}, K4(u"\u314A", u"R", u"r", u"(")},
    {{311, 187, 384, 251}, K4(u"\u315C", u"S", u"s", u")")},
    {{384, 187, 457, 251}, K4(u"\u3160", u"T", u"t", u"_")},
    {{457, 187, 530, 251}, K4(u"\u3161", u"U", u"u", u"-")},
    {{19, 252, 92, 316}, K4(u"\u314B", u"V", u"v", u"0")},
    {{92, 252, 165, 316}, K4(u"\u314C", u"W", u"w", nullptr)},
    {{165, 252, 238, 316}, K4(u"\u314D", u"X", u"x", nullptr)},
    {{238, 252, 311, 316}, K4(u"\u314E", u"Y", u"y", u"+")},
    {{311, 252, 384, 316}, K4(u"\u3163", u"Z", u"z", u"-")},
    {{384, 252, 457, 316}, K4(nullptr, nullptr, nullptr, u",")},
    {{457, 252, 530, 316}, K4(nullptr, nullptr, nullptr, u".")},
    {{541, 59, 659, 123}, ALL4(u"\uD55C\uAE00")},
    {{541, 124, 659, 186}, ALL4(u"ENGLISH")},
    {{541, 187, 659, 251}, ALL4(u"NUM/SYM")},
    {{541, 252, 659, 316}, ALL4(u"SPACE")},
    {{665, 59, 783, 123}, ALL4(u"BACK")},
    {{665, 124, 783, 186}, ALL4(u"DELETE")},
    {{665, 187, 783, 251}, ALL4(u"ENTER")},
    {{665, 251, 783, 316}, ALL4(u"CANCEL")},
    {{541, 124, 659, 186}, ALL4(u"CAPITAL")},
    {{541, 124, 659, 186}, ALL4(u"SMALL")},
};

namespace {

// Indexes into g_VKeyTable, so they must follow its order: 0 to 27 are the character keys, 28 to
// 35 the function keys. Entries 36 and 37 share the rectangle of key 29 and only lend it their
// labels; they lie past kVKeyDrawnKeys and are neither drawn nor hit.
enum : int {
  kKeyHangul = 28,
  kKeyCase = 29,
  kKeyNumSym = 30,
  kKeySpace = 31,
  kKeyBack = 32,
  kKeyDelete = 33,
  kKeyEnter = 34,
  kKeyCancel = 35,
  kLabelCapital = 36,
  kLabelSmall = 37,
};

constexpr RECT kRegions[5] = {
    {541, 59, 783, 316}, {19, 59, 530, 123}, {19, 124, 530, 186}, {19, 187, 530, 251}, {19, 252, 530, 316}};
// Left, top, width and height, as Set_Window_Pos takes them: 792 by 325 at (3, 120).
constexpr RECT kPlacement = {3, 120, 792, 325};
constexpr RECT kFieldPlacement = {34, 8, 723, 46};
constexpr COLORREF kFrameKey = RGB(9, 9, 9);

// Both edges count, so neighbouring keys share a column of pixels: x = 92 in the first row lies in
// keys 0 and 1, and Hit_Test returns 0, the first in the table.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// The keyboard of the C functions and the automaton of the open keyboard.
CVKeyBoard* g_keyboard = nullptr;
CHanAutomata* g_automata = nullptr;

}  // namespace

CVKeyBoard::CVKeyBoard(CWnd* parent) : CDialog(IDD_SKINCTL_KEYBOARD, parent) {}

CVKeyBoard::~CVKeyBoard() = default;

void CVKeyBoard::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 1009, m_edit);
}

BOOL CVKeyBoard::Create_VKeyBoard(CWnd* parent, CString* placeholder, DWORD maximum) {
  Set_Initial_String(placeholder);
  Set_Max_KeyLen(maximum);
  if (!Create(IDD_SKINCTL_KEYBOARD, parent)) return FALSE;
  // Create has already run OnInitDialog. With DoModal this stays 0, and OnOK and OnCancel close
  // the dialog with EndDialog, which a modeless dialog must not use.
  m_dwModeless = 1;
  return TRUE;
}

void CVKeyBoard::Destroy_VKeyBoard() {
  if (m_hWnd) DestroyWindow();
}

BOOL CVKeyBoard::Set_Window_Pos(RECT* placement) {
  m_rcWindow = {0, 0, placement->right, placement->bottom};
  return SetWindowPos(nullptr, placement->left, placement->top, placement->right, placement->bottom, SWP_NOZORDER);
}

BOOL CVKeyBoard::Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags) {
  m_rcWindow = {0, 0, placement->right, placement->bottom};
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

void CVKeyBoard::Set_BKGnd_Img(UINT left_id, UINT middle_id, UINT right_id) {
  // An id of 0 keeps the present image. The old bitmap goes first because a CBitmap that still
  // holds a handle can't take another.
  if (left_id) m_bmLeft.DeleteObject(), m_bmLeft.LoadBitmap(left_id);
  if (middle_id) m_bmMiddle.DeleteObject(), m_bmMiddle.LoadBitmap(middle_id);
  if (right_id) m_bmRight.DeleteObject(), m_bmRight.LoadBitmap(right_id);
}

void CVKeyBoard::Set_Keyboard_Img(UINT key_normal, UINT key_pressed, UINT func_normal, UINT func_pressed) {
  if (key_normal) m_bmKey.DeleteObject(), m_bmKey.LoadBitmap(key_normal);
  if (key_pressed) m_bmKeyPressed.DeleteObject(), m_bmKeyPressed.LoadBitmap(key_pressed);
  if (func_normal) m_bmFunc.DeleteObject(), m_bmFunc.LoadBitmap(func_normal);
  if (func_pressed) m_bmFuncPressed.DeleteObject(), m_bmFuncPressed.LoadBitmap(func_pressed);
}

BOOL CVKeyBoard::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(0, WS_CLIPSIBLINGS);
  SetWindowText(TEXT("Virtual Keyboard Window"));
  {
    SkinctlResourceScope scope;
    Set_BKGnd_Img(222, 220, 223);
    m_edit.Set_Bkgnd_Img(221);
    Set_Keyboard_Img(225, 224, 227, 226);
  }
  Skinctl_CreateFont(&m_fontKey, 50);
  Skinctl_CreateFont(&m_fontFunc, 30);
  RECT place = kPlacement;
  Set_Window_Pos(&place);
  RECT field = kFieldPlacement;
  m_edit.Set_Window_Pos(&field);
  m_nSkinctlMessage = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  // The automaton is a global, so a leftover one is freed before it is replaced. If the allocation
  // fails the keyboard still opens, and TypeKorean adds the bare letters.
  delete g_automata;
  g_automata = new (std::nothrow) CHanAutomata;
  if (!g_automata) OutputDebugStringW(TEXT("CHanAutomata - Allocate Memory Error\r\n"));
  return TRUE;
}

// English uses the case as its column, 1 for capitals and 2 for small letters; the other modes are
// column numbers themselves, such as 0 for Korean and 3 for digits and symbols.
int CVKeyBoard::Column() const { return m_dwMode == VKEY_MODE_ENGLISH ? static_cast<int>(m_dwCase) : static_cast<int>(m_dwMode); }

const WCHAR* CVKeyBoard::LabelOf(int key) const {
  if (key == kKeyCase) {
    // In English the key names what a press will switch to: SMALL while capitals are on. In the
    // other modes it reads ENGLISH, since a press enters that mode.
    if (m_dwMode == VKEY_MODE_ENGLISH) return g_VKeyTable[m_dwCase == 1 ? kLabelSmall : kLabelCapital].label[0];
    return g_VKeyTable[kKeyCase].label[0];
  }
  int column = Column();
  if (column < 0 || column > 3) return nullptr;
  return g_VKeyTable[key].label[column];
}

int CVKeyBoard::Hit_Test(POINT p) const {
  // The hit column is the mode itself, 1 in English.
  int column = m_dwMode == VKEY_MODE_ENGLISH ? 1 : static_cast<int>(m_dwMode);
  if (column < 0 || column > 3) return -1;
  // The regions don't overlap, so the first one holding the point settles the answer, gaps
  // included: x = 662 lies in the function block but in no key and gives -1.
  for (const RECT& region : kRegions) {
    if (!Inside(region, p)) continue;
    // A key without a label in this mode isn't hit: keys 26 and 27 work only in NUM/SYM, where 22
    // and 23 are blank.
    for (int k = 0; k < kVKeyDrawnKeys; ++k)
      if (Inside(g_VKeyTable[k].rect, p) && g_VKeyTable[k].label[column]) return k;
    return -1;
  }
  return -1;
}

void CVKeyBoard::Draw_Key(CDC* dc, int key, bool pressed) {
  if (key < 0 || key >= kVKeyDrawnKeys) return;
  const bool character = key < kVKeyCharacterKeys;
  CBitmap* image = character ? (pressed ? &m_bmKeyPressed : &m_bmKey) : (pressed ? &m_bmFuncPressed : &m_bmFunc);
  const RECT& r = g_VKeyTable[key].rect;
  Draw_Bitmap_BitBlt(dc, image, r.left, r.top);
  if (const WCHAR* label = LabelOf(key)) {
    CFont* old = dc->SelectObject(character ? &m_fontKey : &m_fontFunc);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    RECT text = r;
    dc->DrawText(label, -1, &text, kSkinctlTextCenter);
    if (old) dc->SelectObject(old);
  }
}

void CVKeyBoard::Draw_Keyboard(CDC* dc) {
  for (int k = 0; k < kVKeyDrawnKeys; ++k) Draw_Key(dc, k, false);
}

BOOL CVKeyBoard::OnEraseBkgnd(CDC* dc) {
  if (!m_bmMiddle.m_hObject) return CDialog::OnEraseBkgnd(dc);
  // Composed off-screen, copied in one step.
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap canvas;
  canvas.CreateCompatibleBitmap(dc, m_rcWindow.right, m_rcWindow.bottom);
  CBitmap* old = mem.SelectObject(&canvas);
  mem.FillSolidRect(&m_rcWindow, kFrameKey);
  Draw_Img_RoundRect(&mem, &m_rcWindow, &m_bmLeft, &m_bmMiddle, &m_bmRight, kFrameKey);
  dc->BitBlt(0, 0, m_rcWindow.right, m_rcWindow.bottom, &mem, 0, 0, SRCCOPY);
  // canvas is destroyed before mem, and GDI can't delete a bitmap that is still selected into a
  // device context.
  mem.SelectObject(old);
  return TRUE;
}

void CVKeyBoard::OnPaint() {
  CPaintDC dc(this);
  Draw_Keyboard(&dc);
}

void CVKeyBoard::Notify(WPARAM code, bool post) {
  LPARAM lp = code == SKINCTL_ACTIVITY ? 0 : reinterpret_cast<LPARAM>(m_hWnd);
  if (post)
    ::PostMessageW(m_hMainWnd, m_nSkinctlMessage, code, lp);
  else
    ::SendMessageW(m_hMainWnd, m_nSkinctlMessage, code, lp);
}

void CVKeyBoard::OnLButtonDown(UINT flags, CPoint point) {
  // Without the capture a release outside the window would not arrive here, and the key would stay
  // drawn pressed and unapplied.
  SetCapture();
  m_nPressed = Hit_Test(point);
  if (m_nPressed >= 0) {
    CClientDC dc(this);
    Draw_Key(&dc, m_nPressed, true);
    Notify(SKINCTL_ACTIVITY, false);
  }
  CDialog::OnLButtonDown(flags, point);
}

void CVKeyBoard::OnLButtonUp(UINT flags, CPoint point) {
  ::ReleaseCapture();
  // The key found at the press is applied wherever the pointer is now. It is redrawn first, in its
  // own block, so the device context is released before Apply_Key runs.
  if (m_nPressed >= 0) {
    int key = m_nPressed;
    {
      CClientDC dc(this);
      Draw_Key(&dc, key, false);
    }
    Apply_Key(key);
    m_nPressed = -1;
  }
  CDialog::OnLButtonUp(flags, point);
}

void CVKeyBoard::TypeKorean(WCHAR jamo) {
  if (!g_automata) {
    m_edit.Add_Text_Data(jamo);  // without the automaton: the bare jamo
    return;
  }
  uint16_t out = 0;
  // The field holds the syllable being composed as its last character. HAN_REPLACE rewrites that
  // character; HAN_REPLACE_AND_APPEND rewrites it with the finished one and starts a new one after
  // it; otherwise the character is simply added. Field and automaton must stay in step, which is
  // why other edits reset it.
  switch (g_automata->Input_Jamo(jamo, &out)) {
    case HAN_REPLACE:
      m_edit.Bkspace_Text_Data();
      m_edit.Add_Text_Data(out);
      break;
    case HAN_REPLACE_AND_APPEND:
      m_edit.Bkspace_Text_Data();
      m_edit.Add_Text_Data(g_automata->Get_Done_Char());
      m_edit.Add_Text_Data(out);
      break;
    default:
      m_edit.Add_Text_Data(out);
      break;
  }
}

void CVKeyBoard::Apply_Key(int key) {
  // After a space or a deletion the last character is no longer the syllable the automaton
  // remembers, and the next letter could replace the wrong one.
  auto restart = [this] {
    if (m_dwMode == VKEY_MODE_KOREAN && g_automata) g_automata->Reset_State();
  };
  switch (key) {
    case kKeyHangul:
      if (m_dwMode != VKEY_MODE_KOREAN) {
        m_dwMode = VKEY_MODE_KOREAN;
        if (g_automata) g_automata->Reset_State();
        Invalidate(FALSE);
      }
      return;
    case kKeyCase:
      // The case survives the other modes: with small letters on, NUM/SYM and then this key bring
      // small letters back.
      if (m_dwMode == VKEY_MODE_ENGLISH)
        m_dwCase = m_dwCase == 1 ? 2 : 1;
      else
        m_dwMode = VKEY_MODE_ENGLISH;
      Invalidate(FALSE);
      return;
    case kKeyNumSym:
      if (m_dwMode != VKEY_MODE_NUMSYM) {
        m_dwMode = VKEY_MODE_NUMSYM;
        Invalidate(FALSE);
      }
      return;
    case kKeySpace:
      m_edit.Add_Text_Data(u' ');
      restart();
      return;
    case kKeyBack:
      m_edit.Bkspace_Text_Data();
      restart();
      return;
    case kKeyDelete:
      m_edit.Clear_Text_Data();
      restart();
      return;
    case kKeyEnter:
      PostMessage(WM_COMMAND, IDOK, 0);
      return;
    case kKeyCancel:
      PostMessage(WM_COMMAND, IDCANCEL, 0);
      return;
    default:
      break;
  }
  if (key < 0 || key >= kVKeyCharacterKeys) return;
  const WCHAR* label = LabelOf(key);
  if (!label) return;
  if (m_dwMode == VKEY_MODE_KOREAN)
    TypeKorean(label[0]);
  else
    m_edit.Add_Text_Data(label[0]);
}

void CVKeyBoard::OnOK() {
  if (m_edit.Get_Caret_Pos() == -1) {
    if (m_dwModeless)
      Notify(SKINCTL_KEY_CANCEL, true);
    else
      EndDialog(IDCANCEL);
    return;
  }
  // Posted, so the main window can destroy the keyboard on receipt without this handler still
  // being on the stack.
  if (m_dwModeless)
    Notify(SKINCTL_KEY_ENTER, true);
  else
    EndDialog(IDOK);
}

void CVKeyBoard::OnCancel() {
  if (m_dwModeless)
    Notify(SKINCTL_KEY_CANCEL, true);
  else
    EndDialog(IDCANCEL);
}

LRESULT CVKeyBoard::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (skinctl::PassShellMessage(m_hMainWnd, message, wParam, lParam, skinctl::PassPip::kNo, true, &r)) return r;
  return CDialog::WindowProc(message, wParam, lParam);
}

void CVKeyBoard::OnDestroy() {
  CDialog::OnDestroy();
  delete g_automata;
  g_automata = nullptr;
  m_bmLeft.DeleteObject();
  m_bmMiddle.DeleteObject();
  m_bmRight.DeleteObject();
  m_bmKey.DeleteObject();
  m_bmKeyPressed.DeleteObject();
  m_bmFunc.DeleteObject();
  m_bmFuncPressed.DeleteObject();
  m_fontKey.DeleteObject();
  m_fontFunc.DeleteObject();
}

// ---- The library-wide keyboard ----

int VKeyBD_Init(HWND main, LPCWSTR placeholder, DWORD maximum) {
  if (g_keyboard) return 1;  // one at a time; the open one stays
  CVKeyBoard* k = new (std::nothrow) CVKeyBoard(CWnd::FromHandle(main));
  if (!k) return 0;
  // Set before Create, because WindowProc already hands this handle to PassShellMessage while the
  // window is being made.
  k->Set_Main_Hwnd(main);
  CString text(placeholder);
  if (!k->Create_VKeyBoard(CWnd::FromHandle(main), &text, maximum)) {
    delete k;
    return 0;
  }
  g_keyboard = k;
  return 1;
}

// Copies at most `maximum` characters and then the closing zero, so the buffer needs maximum + 1:
// with "HELLO" and 3 it gets H, E, L and a zero at index 3. Without a keyboard the buffer is left
// untouched.
void VKeyBD_Get_InKeyData(LPWSTR destination, DWORD maximum) {
  if (!g_keyboard || !destination) return;
  LPCWSTR text = g_keyboard->Get_InKey_Data();
  DWORD n = 0;
  while (text[n] && n < maximum) {
    destination[n] = text[n];
    ++n;
  }
  destination[n] = 0;  // inside the buffer of more than the maximum the caller passes
}

HWND VKeyBD_Get_HWND() { return g_keyboard ? g_keyboard->m_hWnd : nullptr; }

void VKeyBD_Deinit() {
  if (!g_keyboard) return;
  // The window goes before the object, so that OnDestroy runs while this is still a whole
  // CVKeyBoard. Clearing the pointer afterwards lets VKeyBD_Init open a new one.
  g_keyboard->Destroy_VKeyBoard();
  delete g_keyboard;
  g_keyboard = nullptr;
}

namespace skinctl {

void CloseKeyboard() { VKeyBD_Deinit(); }

}  // namespace skinctl
