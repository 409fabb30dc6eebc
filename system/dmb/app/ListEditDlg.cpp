/*
 * Edits channel lists held by the driver: the left column picks a list, which is opened there as
 * the edit list, and the right column mirrors its channels for the chosen service type. Buttons,
 * row clicks and the on-screen keyboard's messages change the driver first, then the columns, and
 * Redraw tells the next paint which parts to draw. A change stays pending in `flags` until
 * Save_Query or OnSave deals with it, which must happen while `editName` still names the changed
 * list. On the way out the edit list is closed before a list is put in use, and the results stay
 * in `flags` for the caller.
 */
#include "ListEditDlg.h"

#include "ChildForward.h"
#include "DmbRes.h"
#include "dmb_globals.h"
#include "msg_box.h"
#include "skinctl.h"
#include "vkeyboard.h"

namespace {

constexpr int kNameChars = 64;
// The bottom is the last pixel of the sixth row: 164 + 6 * 36 - 1 = 379. Change these together
// with kRows, or Hit and the drawing disagree.
constexpr int kRowTop = 164, kRowHeight = 36, kRowsBottom = 379;
constexpr int kColLeft[2] = {12, 402}, kColRight[2] = {350, 740};
// Areas as left, top, right, bottom.
constexpr RECT kCounterArea[2] = {{353, 248, 399, 297}, {743, 248, 789, 297}};
constexpr RECT kHeaderArea[2] = {{147, 53, 274, 105}, {286, 53, 555, 105}};
// The one-line forms of the questions fit names below this length.
constexpr int kShortName = 11;

// Edges are inclusive, so row 5 runs from 344 to 379 and the next row would start at 380.
RECT Row_Area(int column, int row) {
  int top = kRowTop + kRowHeight * row;
  return {kColLeft[column], top, kColRight[column], top + kRowHeight - 1};
}

CString Upper(const CString& s) {
  CString u = s;
  u.MakeUpper();
  return u;
}

}  // namespace

BEGIN_MESSAGE_MAP(CListEditDlg, CImgDialog)
ON_BN_CLICKED(IDC_EDIT_LIST_UP, OnListUp)
ON_BN_CLICKED(IDC_EDIT_LIST_DOWN, OnListDown)
ON_BN_CLICKED(IDC_EDIT_CH_UP, OnChannelUp)
ON_BN_CLICKED(IDC_EDIT_CH_DOWN, OnChannelDown)
ON_BN_CLICKED(IDC_DMB, OnDmb)
ON_BN_CLICKED(IDC_DAB, OnDab)
ON_BN_CLICKED(IDC_EDIT_NEW, OnNew)
ON_BN_CLICKED(IDC_EDIT_OPEN, OnOpen)
ON_BN_CLICKED(IDC_EDIT_SAVE, OnSave)
ON_BN_CLICKED(IDC_EDIT_ERASE, OnErase)
ON_BN_CLICKED(IDC_EDIT_DELETE, OnDeleteChannel)
ON_BN_CLICKED(IDC_MENU, OnMenu)
ON_BN_CLICKED(IDC_EXIT, OnExit)
ON_WM_PAINT()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

CListEditDlg::CListEditDlg(StringList& names, CWnd* parent)
    : CImgDialog(IDD_LIST_EDIT, parent), listNames(names) {}

CListEditDlg::~CListEditDlg() {
  delete keyboard;
  Safe_Free_CBitmap(&m_pSelected);
  Safe_Free_CBitmap(&m_pRowBk);
  Safe_Free_CBitmap(&m_pCounterBk);
}

// Call before the dialog opens, since OnInitDialog opens `editName`. The upper-case copy serves
// comparisons, while inUseFile keeps the spelling for the reload.
void CListEditDlg::Set_In_Use(const CString& list_name, const CString& channel_name) {
  inUseFile = list_name;
  inUseName = Upper(list_name);
  editName = list_name;
  leftHeader = list_name;
  rightHeader = channel_name;
}

void CListEditDlg::DoDataExchange(CDataExchange* dx) {
  CImgDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_MENU, m_btnMenu);
  DDX_Control(dx, IDC_EXIT, m_btnExit);
  DDX_Control(dx, IDC_EDIT_LIST_UP, m_btnListUp);
  DDX_Control(dx, IDC_EDIT_LIST_DOWN, m_btnListDown);
  DDX_Control(dx, IDC_EDIT_CH_UP, m_btnChUp);
  DDX_Control(dx, IDC_EDIT_CH_DOWN, m_btnChDown);
  DDX_Control(dx, IDC_DMB, m_boxDmb);
  DDX_Control(dx, IDC_DAB, m_boxDab);
  DDX_Control(dx, IDC_EDIT_NEW, m_btnNew);
  DDX_Control(dx, IDC_EDIT_OPEN, m_btnOpen);
  DDX_Control(dx, IDC_EDIT_SAVE, m_btnSave);
  DDX_Control(dx, IDC_EDIT_ERASE, m_btnErase);
  DDX_Control(dx, IDC_EDIT_DELETE, m_btnDelete);
}

BOOL CListEditDlg::OnInitDialog() {
  CImgDialog::OnInitDialog();
  m_hMain = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd);
  ModifyStyle(0, 0x04000000);
  skinctl_msg = RegisterWindowMessage(SKINCTL_MESSAGE_NAME);
  // The type is set first so that it has a value even if the driver leaves it alone.
  type = 0;
  g_Dmb_ictrl.Get_Last_Service_Type(&type);
  Read_Bitmap(&m_pSelected, IDB_EDIT_ROW_SELECTED);
  Set_Bitmap_Style(2);
  // In the RECTs given to Init_Dialog and Set_Window_Pos the last two numbers are width and
  // height, not edges: the up button at 353 with width 46 ends at 399, where its page counter ends
  // too.
  RECT whole = {x, y, 800, 448};
  Init_Dialog(IDB_EDIT_BKGND, &whole);
  struct Skin {
    CImgBtn* btn;
    UINT normal, pressed;
    RECT place;
  } skins[] = {
      {&m_btnMenu, IDB_MENU_NORMAL, IDB_MENU_PRESSED, {4, 7, 130, 112}},
      {&m_btnExit, IDB_EXIT_NORMAL, IDB_EXIT_PRESSED, {665, 1, 130, 51}},
      {&m_btnListUp, IDB_DLS_UP_NORMAL, IDB_DLS_UP_PRESSED, {353, 164, 46, 49}},
      {&m_btnListDown, IDB_DLS_DOWN_NORMAL, IDB_DLS_DOWN_PRESSED, {353, 330, 46, 49}},
      {&m_btnChUp, IDB_DLS_UP_NORMAL, IDB_DLS_UP_PRESSED, {743, 164, 46, 49}},
      {&m_btnChDown, IDB_DLS_DOWN_NORMAL, IDB_DLS_DOWN_PRESSED, {743, 330, 46, 49}},
      {&m_btnNew, IDB_EDIT_NEW_NORMAL, IDB_EDIT_NEW_PRESSED, {16, 381, 153, 60}},
      {&m_btnOpen, IDB_EDIT_OPEN_NORMAL, IDB_EDIT_OPEN_PRESSED, {170, 381, 153, 60}},
      {&m_btnSave, IDB_EDIT_SAVE_NORMAL, IDB_EDIT_SAVE_PRESSED, {324, 381, 153, 60}},
      {&m_btnErase, IDB_EDIT_ERASE_NORMAL, IDB_EDIT_ERASE_PRESSED, {478, 381, 153, 60}},
      {&m_btnDelete, IDB_EDIT_DELETE_NORMAL, IDB_EDIT_DELETE_PRESSED, {632, 381, 153, 60}},
  };
  for (Skin& s : skins) {
    s.btn->SetButtonSkin(s.normal, s.pressed, 0);
    s.btn->Set_Window_Pos(&s.place);
  }
  m_boxDmb.SetRadioBtnSkin(IDB_EDIT_DMB_OFF, IDB_EDIT_DMB_ON);
  m_boxDab.SetRadioBtnSkin(IDB_EDIT_DAB_OFF, IDB_EDIT_DAB_ON);
  RECT dmb = {545, 126, 117, 37}, dab = {664, 126, 117, 37};
  m_boxDmb.Set_Window_Pos(&dmb);
  m_boxDab.Set_Window_Pos(&dab);

  // Needs `type` from above, because it loads that type's channels. Only the right column is paged
  // here; the left one keeps what the caller gave it through Set_List_Page.
  Open_List(editName);
  m_boxDab.Set_State_Ctrl(type != 0 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  m_boxDmb.Set_State_Ctrl(type == 0 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  m_fontRow.CreateFont(26, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, TEXT("굴림"));
  m_fontCounter.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, TEXT("굴림"));
  return TRUE;
}

// ---- columns ----

void CListEditDlg::Set_List_Page(int column, DWORD selection) {
  // Pages count from 0. With 13 items lastPage is (13 + 5) / 6 - 1 = 2, and selection 8 opens page
  // 1. An empty list gets lastPage 0, which also avoids an unsigned wrap below zero.
  DWORD n = static_cast<DWORD>(Items(column).GetCount());
  Column& c = col[column];
  c.lastPage = n ? (n + kRows - 1) / kRows - 1 : 0;
  c.selection = c.drawnSelection = selection;
  c.page = selection / kRows;
}

// Rebuilds the right column from the driver for the current `type`. It does not redraw, so callers
// follow it with Redraw when the window is already showing.
void CListEditDlg::Load_Channels() {
  channels.RemoveAll();
  if (!listOpen) {
    channelCount = 0;
    col[kRight] = Column();
    return;
  }
  DWORD last = 0, count = 0;
  g_Dmb_ictrl.Get_Last_Service_Idx(type, &last);
  // A nonzero answer is a failure and counts as an empty list.
  if (g_Dmb_ictrl.Get_Service_Number(type, &count)) count = 0;
  channelCount = count;
  if (!count) {
    col[kRight] = Column();
    return;
  }
  for (DWORD i = 0; i < count; i++) {
    // The buffer starts zeroed and the name is added whatever the call returns, so a position in
    // `channels` stays equal to the driver's service index, which OnDeleteChannel relies on.
    WCHAR name[kNameChars] = {};
    g_Dmb_ictrl.Get_Service_Name(type, i, name, kNameChars);
    CString s(name);
    channels.AddTail(s);
  }
  // A last index past the list (a driver's stale answer) selects the first.
  Set_List_Page(kRight, last < count ? last : 0);
}

void CListEditDlg::Open_List(const CString& name) {
  // The channels are loaded even after a refusal: that empties the right column before the message
  // appears, so no other list's channels stay in it.
  listOpen = g_Dmb_ictrl.Open_DB_File(name) == 0;
  Load_Channels();
  if (!listOpen) Refuse(name, TEXT("Can not Open !!"));
}

// A selection outside the list changes nothing: `editName` and the open list stay as they were.
void CListEditDlg::Open_Selected_List() {
  POSITION p = listNames.FindIndex(static_cast<int>(col[kLeft].selection));
  if (!p) return;
  editName = listNames.GetAt(p);
  Open_List(editName);
}

bool CListEditDlg::Is_In_Use(const CString& name) const { return Upper(name) == inUseName; }

// Writes the edit list under `editName`. Saving the list in use also sets a flag, because the
// driver still has to load the new contents once the edit list is closed.
BOOL CListEditDlg::Save_List() {
  if (!listOpen || g_Dmb_ictrl.Write_DB_File(editName)) {
    Refuse(editName, TEXT("Can not Save !!"));
    return FALSE;
  }
  if (Is_In_Use(editName)) flags |= EDIT_F_SAVED_IN_USE;
  return TRUE;
}

// The driver answers 0 for success, so the result is turned round here: TRUE means the list is in
// use.
BOOL CListEditDlg::Use_List(const CString& name) {
  if (!g_Dmb_ictrl.Set_DB_File(name)) return TRUE;
  Refuse(name, TEXT("Can not Use !!"));
  return FALSE;
}

// The flag stays set after a successful reload, so the caller can still see that the list in use
// has changed.
void CListEditDlg::Reload_Saved_In_Use() {
  if (!(flags & EDIT_F_SAVED_IN_USE)) return;
  // Refused, the driver keeps the list in use as it was before the save.
  if (!Use_List(inUseFile)) flags &= ~EDIT_F_SAVED_IN_USE;
}

int CListEditDlg::Ask(const CString& first, const CString* second, DWORD box_type) {
  // A closing program asks nothing: the answer is the one its close gives.
  if (closing) return (box_type & MSGBOX_YESNO) ? SKINCTL_MB_NO : SKINCTL_MB_OK;
  CString a = first, b = second ? *second : CString();
  last_question = a + TEXT("|") + b;
  questions++;
  return ImgMessageBox(m_hMain, &a, second ? &b : nullptr, box_type | (second ? DWORD{MSGBOX_TWO_LINES} : DWORD{0}));
}

void CListEditDlg::Refuse(const CString& name, LPCWSTR what) {
  RETAILMSG(1, (TEXT("Err -> CListEditDlg - '%s' List %s\r\n"), static_cast<LPCWSTR>(name), what));
  CString first, second(what);
  // The quotes and the word add 7 characters, and it is this whole text that is measured: "abc"
  // gives 10 and stays on one line, "abcd" gives 11 and takes two.
  first.Format(TEXT("'%s' List"), static_cast<LPCWSTR>(name));
  if (first.GetLength() < kShortName) Ask(first + TEXT(" ") + second, nullptr, MSGBOX_OK);
  else Ask(first, &second, MSGBOX_OK);
}

// Asks about a pending change and clears the flag whatever the answer, so the same change is not
// asked about twice. Call it before `editName` changes or the edit list closes, since Save_List
// uses both.
void CListEditDlg::Save_Query() {
  if (!(flags & EDIT_F_CHANGED)) return;
  CString first;
  int answer;
  // Here the name alone is measured, so names of up to 10 characters get the one-line form.
  if (editName.GetLength() < kShortName) {
    first.Format(TEXT("'%s' List Change. Save ?"), static_cast<LPCWSTR>(editName));
    answer = Ask(first, nullptr, MSGBOX_YESNO);
  } else {
    first.Format(TEXT("'%s' List Change."), static_cast<LPCWSTR>(editName));
    CString second(TEXT("Save ?"));
    answer = Ask(first, &second, MSGBOX_YESNO);
  }
  if (answer == SKINCTL_MB_YES) Save_List();
  else if (closing) RETAILMSG(1, (TEXT("CListEditDlg - closed, '%s' List Change dropped\r\n"), static_cast<LPCWSTR>(editName)));
  flags &= ~EDIT_F_CHANGED;
}

// Makes the list file and selects its name, returning 1, or returns 0 with the column unchanged
// when the user declines or the driver refuses. An overwritten name keeps its old place and
// spelling in the column.
int CListEditDlg::Add_List_Name(const CString& name) {
  // File names ignore case: "abc" over "ABC" is the same file.
  int index = 0, found = -1;
  for (POSITION p = listNames.GetHeadPosition(); p; index++) {
    if (Upper(listNames.GetNext(p)) == Upper(name)) {
      found = index;
      break;
    }
  }
  if (found >= 0) {
    CString first, second(TEXT("Overwrite ?"));
    first.Format(TEXT("'%s' List Exist !"), static_cast<LPCWSTR>(name));
    if (Ask(first, &second, MSGBOX_YESNO) != SKINCTL_MB_YES) return 0;
  }
  // A name the driver refuses makes no list: none is shown for it.
  if (g_Dmb_ictrl.New_DB_File(name)) {
    Refuse(name, TEXT("Can not Make !!"));
    return 0;
  }
  if (found < 0) {
    // The list takes its items as CString&, which a const name cannot bind to, hence the copy.
    CString copy = name;
    listNames.AddTail(copy);
    found = static_cast<int>(listNames.GetCount() - 1);
  }
  // Only the selection is set, not the page; the caller ends the dialog right after.
  col[kLeft].selection = static_cast<DWORD>(found);
  return 1;
}

// ---- buttons ----

void CListEditDlg::Redraw(DWORD what) {
  // The new value replaces the old one instead of being added to it, so a caller must name every
  // part it changed.
  paint = what;
  InvalidateRect(nullptr, FALSE);
}

// Turns the page without moving the selection, which may then lie on a page not shown. At the
// first or last page it only beeps.
void CListEditDlg::Turn_Page(int column, int delta) {
  g_Sys_ictrl.Request_Key_Beep();
  Column& c = col[column];
  if (delta < 0 && c.page > 0) c.page--;
  else if (delta > 0 && c.page != c.lastPage) c.page++;
  else return;
  Redraw(column == kLeft ? EDIT_P_LEFT : EDIT_P_RIGHT);
}

void CListEditDlg::OnListUp() { Turn_Page(kLeft, -1); }
void CListEditDlg::OnListDown() { Turn_Page(kLeft, 1); }
void CListEditDlg::OnChannelUp() { Turn_Page(kRight, -1); }
void CListEditDlg::OnChannelDown() { Turn_Page(kRight, 1); }

void CListEditDlg::Choose_Type(DWORD new_type) {
  g_Sys_ictrl.Request_Key_Beep();
  m_boxDmb.Set_State_Ctrl(new_type == 0 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  m_boxDab.Set_State_Ctrl(new_type != 0 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  // The type must be set before the load, which reads it. The edit list stays open; only the view
  // of it switches between the two types.
  type = new_type;
  Load_Channels();
  Redraw(EDIT_P_RIGHT);
}

void CListEditDlg::OnDmb() { Choose_Type(0); }
void CListEditDlg::OnDab() { Choose_Type(1); }

void CListEditDlg::OnNew() {
  g_Sys_ictrl.Request_Key_Beep();
  // One keyboard at a time: the pointer is the mark that one is open. Its result arrives later as
  // a message handled in On_Skinctl.
  if (keyboard) return;
  keyboard = new CVKeyBoard(this);
  keyboard->Set_Main_Hwnd(m_hWnd);
  CString placeholder(TEXT("Input New List Name "));
  // A keyboard that could not be created is freed at once, so that the next press can try again.
  if (!keyboard->Create_VKeyBoard(this, &placeholder, 20)) Close_Keyboard();
}

// Puts the selected list in use and ends the editor. The question comes first, while the edit list
// is still open to be saved, and the close comes before the driver is asked to use the file.
void CListEditDlg::OnOpen() {
  g_Sys_ictrl.Request_Key_Beep();
  if (editName.IsEmpty()) return;  // every name erased: no list to open
  Save_Query();
  g_Dmb_ictrl.Close_DB_File();
  listOpen = FALSE;
  // Using the list loads it, so an earlier save needs no further reload and its flag is dropped.
  // If refused, the former list in use is reloaded where it was saved here.
  if (Use_List(editName)) flags = (flags & ~(EDIT_F_OPENED | EDIT_F_SAVED_IN_USE)) | EDIT_F_OPENED;
  else Reload_Saved_In_Use();
  EndDialog(IDOK);
}

void CListEditDlg::OnSave() {
  g_Sys_ictrl.Request_Key_Beep();
  if (!(flags & EDIT_F_CHANGED) || editName.IsEmpty()) return;
  // A refused save leaves the change pending, so it is asked about again on leaving.
  if (Save_List()) flags &= ~EDIT_F_CHANGED;
}

// Erases the list open for editing, never the one in use. It depends on the left selection and
// `editName` meaning the same list, since the file goes by name and the column entry by position.
void CListEditDlg::OnErase() {
  g_Sys_ictrl.Request_Key_Beep();
  if (Is_In_Use(editName)) {
    CString first;
    if (editName.GetLength() < kShortName) {
      first.Format(TEXT("Current '%s' List Can not Erase !!"), static_cast<LPCWSTR>(editName));
      Ask(first, nullptr, MSGBOX_OK);
    } else {
      first.Format(TEXT("Current List is '%s'."), static_cast<LPCWSTR>(editName));
      CString second(TEXT("This List Can not Erase !!"));
      Ask(first, &second, MSGBOX_OK);
    }
    return;
  }
  // With no name left nothing is open for editing: nothing to erase.
  if (editName.IsEmpty()) return;
  CString first, second(TEXT(" Erase ?"));
  first.Format(TEXT("'%s' List"), static_cast<LPCWSTR>(editName));
  int answer = first.GetLength() < kShortName ? Ask(first + second, nullptr, MSGBOX_YESNO)
                                              : Ask(first, &second, MSGBOX_YESNO);
  if (answer != SKINCTL_MB_YES) return;
  // A file that stays keeps its name in the column; one already gone does
  // not.
  if (g_Dmb_ictrl.Delete_DB_File(editName) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND) {
    Refuse(editName, TEXT("Can not Erase !!"));
    return;
  }
  Column& left = col[kLeft];
  if (POSITION p = listNames.FindIndex(static_cast<int>(left.selection))) listNames.RemoveAt(p);
  DWORD count = static_cast<DWORD>(listNames.GetCount());
  // The same position now holds the following name, except after the last one: erasing position 3
  // of 4 leaves a count of 3, so the selection moves to 2.
  if (left.selection == count) left.selection = left.drawnSelection = count < 2 ? 0 : count - 1;
  if (count) {
    Open_Selected_List();
  } else {
    // Nothing left to open: the right column empties and Open, Save and
    // Erase have no list to act on.
    editName.Empty();
    listOpen = FALSE;
    Load_Channels();
  }
  // Puts the right column back on its first channel in place of the driver's last index. The left
  // column needs its page count worked out again, as it has one name fewer.
  Set_List_Page(kRight, 0);
  Set_List_Page(kLeft, left.selection);
  // A pending change went with the erased file, so nothing is left to ask about.
  flags = (flags & ~EDIT_F_CHANGED) | EDIT_F_ERASED;
  Redraw(EDIT_P_HEADERS | EDIT_P_LEFT | EDIT_P_RIGHT);
}

void CListEditDlg::OnDeleteChannel() {
  g_Sys_ictrl.Request_Key_Beep();
  if (!channelCount || !listOpen) return;
  Column& right = col[kRight];
  POSITION p = channels.FindIndex(static_cast<int>(right.selection));
  if (!p) return;
  CString name = channels.GetAt(p), first, second(TEXT(" Erase ?"));
  first.Format(TEXT("'%s' Channel"), static_cast<LPCWSTR>(name));
  int answer = name.GetLength() < kShortName ? Ask(first + second, nullptr, MSGBOX_YESNO)
                                             : Ask(first, &second, MSGBOX_YESNO);
  if (answer != SKINCTL_MB_YES) return;
  // The column shows what the driver holds: a refused delete leaves both,
  // and after one the channels are read again (a count held at 255 stays
  // 255 while more remain).
  if (g_Dmb_ictrl.Delete_Service(type, right.selection)) return;
  // Kept aside because Load_Channels resets the column. Deleting position 4 of 5 leaves a last
  // position of 3, which becomes the selection; a deletion higher up keeps its position and so
  // selects the next channel.
  DWORD selection = right.selection;
  Load_Channels();
  DWORD last = channelCount ? channelCount - 1 : 0;
  if (selection >= last) selection = last;
  Set_List_Page(kRight, selection);
  flags |= EDIT_F_CHANGED;
  Redraw(EDIT_P_HEADERS | EDIT_P_LEFT | EDIT_P_RIGHT);
}

// Leaves through WM_CLOSE so that the save question and the reload in OnClose are not skipped.
void CListEditDlg::OnMenu() {
  g_Sys_ictrl.Request_Key_Beep();
  SendMessage(WM_CLOSE);
}

// The Enter and Esc defaults would end the dialog directly, so both are sent the same way as the
// menu button.
void CListEditDlg::OnOK() { OnMenu(); }
void CListEditDlg::OnCancel() { OnMenu(); }

// With the keyboard open the first press closes only that; the next one ends the editor.
void CListEditDlg::OnExit() {
  g_Sys_ictrl.Request_Key_Beep();
  if (keyboard) Close_Keyboard();
  else SendMessage(WM_CLOSE);
}

// The order matters: saving needs the edit list open, and the reload needs it closed.
void CListEditDlg::OnClose() {
  Save_Query();
  g_Dmb_ictrl.Close_DB_File();
  listOpen = FALSE;
  // The saved list in use is reloaded by its own name: the list open for
  // editing may be another one by now.
  Reload_Saved_In_Use();
  EndDialog(IDOK);
}

// ---- keyboard ----

void CListEditDlg::Close_Keyboard() {
  // Does nothing without a keyboard, so OnDestroy can call it at any time.
  if (!keyboard) return;
  keyboard->Destroy_VKeyBoard();
  delete keyboard;
  keyboard = nullptr;
}

void CListEditDlg::Name_Entered() {
  if (!keyboard) return;
  // The text is copied before the keyboard that holds it is destroyed. The pointer stays set
  // during the questions below, which keeps OnNew from starting a second keyboard.
  CString text(keyboard->Get_InKey_Data());
  keyboard->Destroy_VKeyBoard();
  // Must come before `editName` takes the new name, or the old list's change would be saved under
  // it.
  Save_Query();
  // If no list was made, the editor stays open with the former list still being edited.
  if (Add_List_Name(text)) {
    editName = text;
    g_Dmb_ictrl.Close_DB_File();
    listOpen = FALSE;
    if (Use_List(text)) flags = (flags & ~EDIT_F_SAVED_IN_USE) | EDIT_F_NEW_IN_USE;
    else Reload_Saved_In_Use();
    EndDialog(IDOK);
  }
  delete keyboard;
  keyboard = nullptr;
}

void CListEditDlg::On_Skinctl(WPARAM code, LPARAM) {
  switch (code) {
    case SKINCTL_ACTIVITY:
      g_Sys_ictrl.Request_Key_Beep();
      break;
    case SKINCTL_KEY_ENTER:
      Name_Entered();
      break;
    case SKINCTL_KEY_CANCEL:
      Close_Keyboard();
      break;
    default:
      break;
  }
}

// ---- mouse and keys ----

bool CListEditDlg::Hit(POINT p, int* column, int* row) {
  // Both ends count: y = 379 gives 215 / 36 = row 5. A point at (410, 250) is column 1, row 86 /
  // 36 = 2. The strip between the columns, x 351 to 401, belongs to neither.
  if (p.y < kRowTop || p.y > kRowsBottom) return false;
  for (int c = 0; c < 2; c++) {
    if (p.x >= kColLeft[c] && p.x <= kColRight[c]) {
      *column = c;
      *row = (p.y - kRowTop) / kRowHeight;
      return true;
    }
  }
  return false;
}

void CListEditDlg::OnLButtonDown(UINT nflags, CPoint point) {
  int column = 0, row = 0;
  if (Hit(point, &column, &row)) {
    // Row 1 on page 2 is item 13. On a partly filled page the rows past the end fail the next test
    // and are ignored.
    DWORD item = col[column].page * kRows + static_cast<DWORD>(row);
    if (item < static_cast<DWORD>(Items(column).GetCount())) {
      col[column].selection = item;
      g_Sys_ictrl.Request_Key_Beep();
      if (column == kLeft) {
        // The selection has moved already, but `editName` still names the old list, so the
        // question and the save concern that one.
        Save_Query();
        Open_Selected_List();
        Redraw(EDIT_P_HEADERS | EDIT_P_LEFT | EDIT_P_RIGHT);
      } else {
        Redraw(EDIT_P_RIGHT_SEL);
      }
    }
  }
  CImgDialog::OnLButtonDown(nflags, point);
}

void CListEditDlg::OnKeyDown(UINT ch, UINT repeat, UINT nflags) {
  // Marks that the press began in this window. OnKeyUp acts only on a marked release, so a key
  // pressed elsewhere and let go here does nothing.
  flags |= EDIT_F_KEY_DOWN;
  CImgDialog::OnKeyDown(ch, repeat, nflags);
}

void CListEditDlg::OnKeyUp(UINT ch, UINT repeat, UINT nflags) {
  if (flags & EDIT_F_KEY_DOWN) {
    flags &= ~EDIT_F_KEY_DOWN;
    Navi_Key_Up(ch);
  }
  CImgDialog::OnKeyUp(ch, repeat, nflags);
}

LRESULT CListEditDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The id is 0 until OnInitDialog registers it, and 0 is also WM_NULL, hence the first test.
  if (skinctl_msg && message == skinctl_msg) {
    On_Skinctl(wParam, lParam);
    return 0;
  }
  LRESULT result = 0;
  if (Forward_To_Main(m_hMain, message, wParam, lParam, &result)) return result;
  return CImgDialog::WindowProc(message, wParam, lParam);
}

// ---- painting ----

void CListEditDlg::Draw_Row(CDC* dc, int column, DWORD item, bool selected) {
  int row = static_cast<int>(item % kRows);
  RECT area = Row_Area(column, row);
  // The background goes down first: text is drawn transparently and would otherwise mix with the
  // old text. Items past the end get a blank, which clears rows left from a fuller page.
  Draw_Bitmap_BitBlt(dc, selected ? m_pSelected : m_pRowBk, area.left, area.top);
  POSITION p = Items(column).FindIndex(static_cast<int>(item));
  CString text = p ? Items(column).GetAt(p) : CString(TEXT(" "));
  area.left += 10;
  area.right += 10;
  dc->DrawText(text, &area, 0x824);
}

void CListEditDlg::Draw_Column(CDC* dc, int column) {
  Column& c = col[column];
  RECT counter = kCounterArea[column];
  Draw_Bitmap_BitBlt(dc, m_pCounterBk, counter.left, counter.top);
  CString pages;
  // Shown counting from 1: page 0 with lastPage 2 reads "1/3".
  pages.Format(TEXT("%d/%d"), c.page + 1, c.lastPage + 1);
  dc->SelectObject(&m_fontCounter);
  dc->DrawText(pages, &counter, 0x825);
  dc->SelectObject(&m_fontRow);
  for (int row = 0; row < kRows; row++) {
    DWORD item = c.page * kRows + static_cast<DWORD>(row);
    Draw_Row(dc, column, item, item == c.selection);
  }
  c.drawnSelection = c.selection;
}

void CListEditDlg::Draw(CDC* dc) {
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(255, 255, 255));
  CFont* old = dc->SelectObject(&m_fontRow);
  if (paint & EDIT_P_HEADERS) {
    RECT l = kHeaderArea[kLeft], r = kHeaderArea[kRight];
    dc->DrawText(leftHeader, &l, 0x824);
    dc->DrawText(rightHeader, &r, 0x824);
  }
  for (int column = 0; column < 2; column++) {
    Column& c = col[column];
    if (paint & (column == kLeft ? EDIT_P_LEFT : EDIT_P_RIGHT)) {
      Draw_Column(dc, column);
    } else if (paint & (column == kLeft ? EDIT_P_LEFT_SEL : EDIT_P_RIGHT_SEL)) {
      // The old highlight is wiped only if its row is on the page shown. With item 3 drawn last
      // and item 8 clicked on page 1, 3 / 6 = 0 is another page, and wiping it would overwrite the
      // row in the same place here.
      if (c.drawnSelection / kRows == c.page) Draw_Row(dc, column, c.drawnSelection, false);
      Draw_Row(dc, column, c.selection, true);
      c.drawnSelection = c.selection;
    }
  }
  dc->SelectObject(old);
  // Back to everything, the same 19 it starts with, so a paint that Windows asks for by itself, as
  // after a window on top goes away, draws the whole content.
  paint = EDIT_P_HEADERS | EDIT_P_LEFT | EDIT_P_RIGHT;
}

void CListEditDlg::OnPaint() {
  CPaintDC dc(this);
  // On the first paint, before any text is drawn, one empty row and one empty counter are copied
  // from the screen. These two pieces then serve as the background for every row and both
  // counters, so this must stay ahead of Draw.
  if (!m_pRowBk && !m_pCounterBk) {
    SetWindowPos(nullptr, x, y, 800, 448, SWP_NOZORDER | SWP_NOACTIVATE);
    m_pRowBk = new CBitmap;
    m_pCounterBk = new CBitmap;
    CDC* screen = GetDC();
    RECT row = Row_Area(kLeft, 0), counter = kCounterArea[kLeft];
    Get_Bitmap_Region(screen, m_pRowBk, &row);
    Get_Bitmap_Region(screen, m_pCounterBk, &counter);
    ReleaseDC(screen);
  }
  Draw(&dc);
}

// Frees what OnInitDialog, OnPaint and OnNew made for this window; a keyboard still open is closed
// with it.
void CListEditDlg::OnDestroy() {
  CImgDialog::OnDestroy();
  Close_Keyboard();
  m_fontRow.DeleteObject();
  m_fontCounter.DeleteObject();
  Safe_Free_CBitmap(&m_pSelected);
  Safe_Free_CBitmap(&m_pRowBk);
  Safe_Free_CBitmap(&m_pCounterBk);
  channels.RemoveAll();
}
