// CNavi_Ctrl: the link to the navigation program's window "Lumo": the split
// screen it lays out, the TPEG data files it reads, the antenna level it
// shows. The navigation's broadcasts reach it through Navi_Msg_Proc.
#pragma once

#include <windows.h>

// Navigation broadcast codes (UXD_MSG_BROADCAST wParam).
#define NAVBC_NAVI_EXIT 1005
#define NAVBC_SPLIT 1010
#define NAVBC_NAVI_START 1013
#define NAVBC_TPEG_ON 1015
#define NAVBC_INACTIVE 1020
#define NAVBC_ACTIVE 1021

// navi_flags bits.
#define NAVI_ACTIVE 0x1u
#define NAVI_TPEG_WANTED 0x2u
#define NAVI_SEEN 0x4u

#define TPEG_TYPES 9
#define TPEG_SEQUENCES 6
#define TPEG_PATH_CHARS 23

// TPEG_FILE_NOTICE: the file's path, 23 characters, no terminator.
typedef struct {
  WCHAR path[TPEG_PATH_CHARS];
} TPEG_FILE_NOTICE;
static_assert(sizeof(TPEG_FILE_NOTICE) == 46, "TPEG_FILE_NOTICE is 46 bytes");

class CNavi_Ctrl {
 public:
  CNavi_Ctrl() = default;
  ~CNavi_Ctrl();

  void Init_Navi_Ctrl(HWND owner, UINT owner_message);
  DWORD Navi_Msg_Proc(WPARAM code, LPARAM value);
  void Set_Pip_State(DWORD state);
  void Send_Copy_Data(DWORD code, DWORD size, const void* data);
  void Send_Tpeg_Data(DWORD type_seq);
  // False for a type or sequence outside the table.
  BOOL Get_Tpeg_File_Path(DWORD type_seq, WCHAR (&path)[TPEG_PATH_CHARS + 1]);
  BOOL Is_Tpeg_Wanted() const { return (navi_flags & NAVI_TPEG_WANTED) != 0; }
  void Send_Ant_Level(int level);

  HWND navi_wnd = nullptr;
  HWND owner_wnd = nullptr;
  DWORD pip_state = 3;
  DWORD pip_request = 3;
  DWORD navi_flags = 0;
  UINT antlv_msg = static_cast<UINT>(-1);
  UINT owner_msg = 0;
  int last_level = -1;

 private:
  void Navi_Size_Change(LPARAM layout);
  void Navi_Start();
  void Tpeg_On();
  void Tpeg_Off();
  void Check_Navi_Front();
  void Post_Owner_Tpeg(LPARAM on);
};

// The code sent with a TPEG file of each type.
extern const DWORD kTpegCodes[TPEG_TYPES];
