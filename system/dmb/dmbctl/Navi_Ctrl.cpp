/*
 * Holds a window handle for the navigation program and one for the owning program, and passes
 * events between them. Broadcasts enter at Navi_Msg_Proc, which updates the bits in navi_flags and
 * posts to the owner; requests go the other way as WM_COPYDATA through Send_Copy_Data.
 * Init_Navi_Ctrl has to run first, because without the handles the sending methods return early. A
 * split request and its answer meet in pip_request: Set_Pip_State stores it, and Navi_Size_Change
 * reads it when the layout comes back.
 */
#include "Navi_Ctrl.h"

#include "dmb_ioctl.h"
#include "kvo_messages.h"

namespace {

const char16_t* const kTpegPaths[TPEG_TYPES] = {
    u"/dmb/tmp/tpeg_cl3_0.bin", u"/dmb/tmp/tpeg_csm_0.bin", u"/dmb/tmp/tpeg_cpn_0.bin",
    u"/dmb/tmp/tpeg_sdi_0.bin", u"/dmb/tmp/tpeg_rtm_0.bin", u"/dmb/tmp/tpeg_poi_0.bin",
    u"/dmb/tmp/tpeg_nws_0.bin", u"/dmb/tmp/tpg_oilm_0.bin", u"/dmb/tmp/tpg_oilo_0.bin",
};
// Index of the sequence digit in each path of kTpegPaths: "/dmb/tmp/" takes 0 to 8 and "tpeg_cl3_"
// 9 to 17. A new path has to keep this length and layout.
constexpr int kDigit = 18;
constexpr DWORD kTpegCtrl = 0x800120D4u;  // IOCTL_DMB_TPEG_CTRL, as the owner's notice

}  // namespace

// Indexed by the same type number as kTpegPaths, so both tables must keep one order: type 3 is the
// tpeg_sdi file and goes out with code 11.
const DWORD kTpegCodes[TPEG_TYPES] = {0, 1, 2, 11, 15, 20, 24, 22, 21};

CNavi_Ctrl::~CNavi_Ctrl() {
  navi_wnd = owner_wnd = nullptr;
  pip_state = pip_request = 0;
}

void CNavi_Ctrl::Init_Navi_Ctrl(HWND owner, UINT owner_message) {
  owner_wnd = owner;
  owner_msg = owner_message;
  antlv_msg = RegisterWindowMessage(TEXT("WM_DMBANTLV"));
  navi_wnd = FindWindow(nullptr, TEXT("Lumo"));
  pip_state = pip_request = 3;
  if (navi_wnd) navi_flags |= NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN;
  else navi_flags &= ~(NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN);
}

DWORD CNavi_Ctrl::Navi_Msg_Proc(WPARAM code, LPARAM value) {
  switch (code) {
    case NAVBC_NAVI_EXIT:
      Tpeg_Off();
      return 1;
    case NAVBC_SPLIT:
      navi_flags |= NAVI_ACTIVE;
      Navi_Size_Change(value);
      return 0;
    case NAVBC_NAVI_START:
      Navi_Start();
      return 0;
    case NAVBC_TPEG_ON:
      Tpeg_On();
      Check_Navi_Front();
      return 0;
    case NAVBC_INACTIVE:
      navi_flags &= ~NAVI_ACTIVE;
      return 0;
    case NAVBC_ACTIVE:
      navi_flags |= NAVI_ACTIVE;
      return 0;
    default:
      return 0;
  }
}

void CNavi_Ctrl::Set_Pip_State(DWORD state) {
  // While the navigation is inactive a request is dropped whole, and pip_request keeps its earlier
  // value.
  if (!(navi_flags & NAVI_ACTIVE)) return;
  pip_request = state;
  switch (state) {
    case 0:
      if (navi_wnd) SetForegroundWindow(navi_wnd);
      Send_Copy_Data(CD_NAV_PIP_OFF, 0, nullptr);
      break;
    case 1:
      if (navi_wnd) SetForegroundWindow(navi_wnd);
      Send_Copy_Data(CD_NAV_PIP_1, 0, nullptr);
      break;
    case 2:
      Send_Copy_Data(CD_NAV_PIP_2, 0, nullptr);
      break;
    case 3:
      if (owner_wnd) SetForegroundWindow(owner_wnd);
      Send_Copy_Data(CD_NAV_PIP_OFF, 0, nullptr);
      break;
    default:
      break;
  }
}

void CNavi_Ctrl::Send_Copy_Data(DWORD code, DWORD size, const void* data) {
  if (!navi_wnd) return;
  COPYDATASTRUCT cds = {code, size, const_cast<void*>(data)};
  // SendMessage returns only after the receiver has handled the message, so data may point at the
  // caller's stack.
  SendMessage(navi_wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void CNavi_Ctrl::Navi_Size_Change(LPARAM layout) {
  if (!owner_wnd) return;
  switch (layout) {
    case 0:
      PostMessage(owner_wnd, WM_PIP_CHANGE, 1, WM_PIP_CHANGE);
      break;
    case 1:
      PostMessage(owner_wnd, WM_PIP_CHANGE, 2, WM_PIP_CHANGE);
      break;
    case 2:
      // Layout 2 alone does not say which state was meant, so the last request decides. After
      // request 1 or 2 the owner gets state 0 with lParam 0, which differs from the state 0 posted
      // for request 0.
      if (pip_request == 3) PostMessage(owner_wnd, WM_PIP_CHANGE, 3, WM_PIP_CHANGE);
      else if (pip_request == 0) PostMessage(owner_wnd, WM_PIP_CHANGE, 0, WM_PIP_CHANGE);
      else if (pip_request == 1 || pip_request == 2) PostMessage(owner_wnd, WM_PIP_CHANGE, 0, 0);
      break;
    default:
      break;
  }
}

void CNavi_Ctrl::Post_Owner_Tpeg(LPARAM on) {
  if (owner_wnd && owner_msg) PostMessage(owner_wnd, owner_msg, kTpegCtrl, on);
}

void CNavi_Ctrl::Navi_Start() {
  // Looked up again because a restarted program has a new window handle.
  navi_wnd = FindWindow(nullptr, TEXT("Lumo"));
  navi_flags &= ~NAVI_TPEG_WANTED;
  navi_flags |= NAVI_SEEN;
  Post_Owner_Tpeg(0);
}

void CNavi_Ctrl::Tpeg_On() {
  navi_flags |= NAVI_TPEG_WANTED;
  Post_Owner_Tpeg(1);
}

void CNavi_Ctrl::Tpeg_Off() {
  navi_flags &= ~(NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN);
  Post_Owner_Tpeg(0);
}

void CNavi_Ctrl::Check_Navi_Front() {
  HWND front = GetForegroundWindow();
  if (navi_wnd && front == navi_wnd) pip_state = pip_request = 0;
  else if (owner_wnd && front == owner_wnd) pip_state = pip_request = 3;
  navi_flags |= NAVI_ACTIVE;
}

BOOL CNavi_Ctrl::Get_Tpeg_File_Path(DWORD type_seq, WCHAR (&path)[TPEG_PATH_CHARS + 1]) {
  // The high word is the type, the low word the sequence: 0x00030002 gives type 3, sequence 2 and
  // /dmb/tmp/tpeg_sdi_2.bin.
  DWORD type = type_seq >> 16, seq = type_seq & 0xFFFF;
  if (type >= TPEG_TYPES || seq >= TPEG_SEQUENCES) return FALSE;
  memcpy(path, kTpegPaths[type], sizeof(WCHAR) * TPEG_PATH_CHARS);
  path[TPEG_PATH_CHARS] = 0;
  path[kDigit] = static_cast<WCHAR>('0' + seq);
  return TRUE;
}

void CNavi_Ctrl::Send_Tpeg_Data(DWORD type_seq) {
  if (!navi_wnd || !Is_Tpeg_Wanted()) return;
  WCHAR path[TPEG_PATH_CHARS + 1];
  if (!Get_Tpeg_File_Path(type_seq, path)) {
    RETAILMSG(1, (TEXT("Err -> CNavi_Ctrl::Send_Tpeg_Data - type = %d, seq = %d\r\n"), type_seq >> 16,
                  type_seq & 0xFFFF));
    return;
  }
  TPEG_FILE_NOTICE n;
  memcpy(n.path, path, sizeof(n.path));
  Send_Copy_Data(kTpegCodes[type_seq >> 16], sizeof(n), &n);
  DWORD seq = type_seq & 0xFFFF;
  // The six sequences form a ring, and the file before the announced one is deleted: file 1 after
  // sequence 2, file 5 after sequence 0. The announced file itself stays on disk.
  path[kDigit] = static_cast<WCHAR>('0' + (seq == 0 ? TPEG_SEQUENCES - 1 : seq - 1));
  DWORD a = GetFileAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return;
  for (int i = 0; i < 3; i++) {
    Sleep(1);
    if (DeleteFile(path)) return;
  }
  RETAILMSG(1, (TEXT("Err -> CNavi_Ctrl::Send_Tpeg_Data - delete fail - err_val = %d\r\n"), GetLastError()));
  RETAILMSG(1, (TEXT("       TPEG Data File : %s\r\n"), path));
}

void CNavi_Ctrl::Send_Ant_Level(int level) {
  // antlv_msg is -1 before Init_Navi_Ctrl and 0 if the registration failed. last_level changes
  // only with a post, so a level held back while TPEG is not wanted can still go out when it is
  // passed again.
  if (!navi_wnd || antlv_msg == static_cast<UINT>(-1) || !antlv_msg || !Is_Tpeg_Wanted() || level == last_level)
    return;
  PostMessage(navi_wnd, antlv_msg, static_cast<WPARAM>(level), static_cast<LPARAM>(level));
  last_level = level;
}
