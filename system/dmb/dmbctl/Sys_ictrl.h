// CSys_ictrl: the system services dmb and dmbwatch need around the driver:
// the single-instance test, the conductor's, backstage's and the partner's
// windows, the driver message id, the video renderer's key colour, the
// version value, the conductor's status text, the key beep, registry
// values, text into list boxes and windows, and the object-store size.
#pragma once

#include <afx.h>
#include <windows.h>

#define DMB_KEY_COLOR_DEFAULT 0x090909u
#define DMB_REG_PATH TEXT("SOFTWARE\\KVO\\DMB")

class CSys_ictrl {
 public:
  DWORD key_color = DMB_KEY_COLOR_DEFAULT;
  HWND conductor_wnd = nullptr;
  HWND backstage_wnd = nullptr;
  HWND partner_wnd = nullptr;
  UINT driver_msg = 0;

  DWORD Check_Single_Instance(LPCWSTR name);
  void Read_Key_Color();
  void Write_App_Version();
  void Send_Status_Text(DWORD show, const CString& text);
  void Request_Key_Beep();

  HKEY Reg_Open_Key(LPCWSTR path);
  DWORD Reg_Read_Key_Value(HKEY key, LPCWSTR name, CString& out);
  DWORD Reg_Read_Key_Value(HKEY key, LPCWSTR name, DWORD* out);
  DWORD Reg_Write_Key_Value(HKEY key, LPCWSTR name, const CString& value);
  DWORD Reg_Write_Key_Value(HKEY key, LPCWSTR name, DWORD value);
  DWORD Reg_Read_Key_Value(LPCWSTR path, LPCWSTR name, CString& out);
  DWORD Reg_Read_Key_Value(LPCWSTR path, LPCWSTR name, DWORD* out);
  DWORD Reg_Write_Key_Value(LPCWSTR path, LPCWSTR name, const CString& value);
  DWORD Reg_Write_Key_Value(LPCWSTR path, LPCWSTR name, DWORD value);

  void Printf_ListBox(HWND list, LPCWSTR format, ...);
  void Printf_Window(HWND wnd, LPCWSTR format, ...);

  DWORD Get_Object_Store_Size(DWORD* store, DWORD* ram, DWORD* page);
  DWORD Set_Object_Store_Size(DWORD store);
};
