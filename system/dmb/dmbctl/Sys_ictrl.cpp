/*
 * Wraps Win32 calls for the registry, other programs' windows, formatted text and the system
 * memory division. The registry methods have two layers: those taking a path open the key through
 * WithKey, call the overload taking an HKEY, and close the key again. Failing registry calls are
 * logged where they happen and answered with 1. Messages to other programs go by SendMessage, so
 * the caller waits until the receiver has handled them.
 */
#include "Sys_ictrl.h"

#include <stdarg.h>

#include "kvo_messages.h"
#include "kvo_records.h"

// Answers 1 when another instance is found. The mutex is held only for the length of this test and
// covers two programs starting at once; a program that is already up is recognised by its window
// title, and that window is brought to the front.
DWORD CSys_ictrl::Check_Single_Instance(LPCWSTR name) {
  HANDLE m = CreateMutex(nullptr, TRUE, name);
  // CreateMutex also returns a valid handle when the name exists, so only the last error tells the
  // cases apart, and it must be read before another call changes it. The existing mutex is not
  // owned here, so it is closed without a release.
  if (m && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(m);
    return 1;
  }
  HWND other = FindWindow(nullptr, name);
  if (other) {
    SetForegroundWindow(other);
    InvalidateRect(other, nullptr, TRUE);
    UpdateWindow(other);
  }
  if (m) {
    ReleaseMutex(m);
    CloseHandle(m);
  }
  return other ? 1 : 0;
}

void CSys_ictrl::Read_Key_Color() {
  // Set first, so that each failure below leaves the default in place.
  key_color = DMB_KEY_COLOR_DEFAULT;
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"), 0, 0, &key) !=
      ERROR_SUCCESS)
    return;
  DWORD v = 0, type = 0, size = sizeof(v);
  if (RegQueryValueEx(key, TEXT("KeyColor"), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof(v))
    key_color = v & 0x00FFFFFFu;
  RegCloseKey(key);
}

void CSys_ictrl::Write_App_Version() {
  CString v;
  v.Format(TEXT("DMB_APP - V%x.%x.%x.%x"), 0, 0, 4, 0);
  Reg_Write_Key_Value(DMB_REG_PATH, TEXT("VER_APP"), v);
}

void CSys_ictrl::Send_Status_Text(DWORD show, const CString& text) {
  if (!conductor_wnd) return;
  STATUS_TEXT rec = {};
  rec.show = show;
  if (show) {
    // The record starts zeroed and at most 259 characters are copied, so a longer text is cut and
    // the rest of the field stays zero. With show 0 the text is ignored and the field is empty.
    int n = text.GetLength() < 259 ? text.GetLength() : 259;
    memcpy(rec.text, static_cast<LPCWSTR>(text), static_cast<size_t>(n) * sizeof(WCHAR));
  }
  COPYDATASTRUCT cds = {CD_STATUS_TEXT, sizeof(rec), &rec};
  SendMessage(conductor_wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void CSys_ictrl::Request_Key_Beep() {
  // The handle is kept after the first hit; while the window is missing, each call searches again.
  if (!backstage_wnd) backstage_wnd = FindWindow(nullptr, TEXT("KVO_Backstage"));
  if (backstage_wnd) SendMessage(backstage_wnd, WM_KEY_BEEP, 0, 0);
}

// The caller owns the returned key and must close it with RegCloseKey; nullptr means the open
// failed.
HKEY CSys_ictrl::Reg_Open_Key(LPCWSTR path) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, 0, &key);
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> CSys_ictrl::Reg_Open_Key - open fail - err_val = %d\r\n"), r));
    return nullptr;
  }
  return key;
}

DWORD CSys_ictrl::Reg_Read_Key_Value(HKEY key, LPCWSTR name, CString& out) {
  // Values are written without a terminator: the buffer starts zeroed and
  // the text ends after the bytes read.
  BYTE buf[160 + sizeof(WCHAR)] = {};
  DWORD type = 0, size = 160;
  // A value longer than 160 bytes makes the query fail, so the method answers 1 instead of a cut
  // text.
  LONG r = RegQueryValueEx(key, name, nullptr, &type, buf, &size);
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> CSys_ictrl::Reg_Read_Key_Value - CString - %s, err_val = %d\r\n"), name, r));
    return 1;
  }
  if (type == REG_SZ && size > 2) {
    if (size > 160) size = 160;
    // 160 bytes are 80 characters; the 81st stays zero and ends the text. The mask below drops an
    // odd last byte, so 7 bytes copy as 6, three characters.
    WCHAR text[81] = {};
    memcpy(text, buf, size & ~1u);
    out.Format(TEXT("%s"), text);
    return 0;
  }
  if (type == REG_DWORD) {
    DWORD v = 0;
    memcpy(&v, buf, sizeof(v));
    out.Format(TEXT("%x"), v);
  }
  return 1;
}

DWORD CSys_ictrl::Reg_Read_Key_Value(HKEY key, LPCWSTR name, DWORD* out) {
  // Read into a local first, so *out changes only when the value exists and is a REG_DWORD.
  DWORD v = 0, type = 0, size = sizeof(v);
  LONG r = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> CSys_ictrl::Reg_Read_Key_Value - DWORD - %s, err_val = %d\r\n"), name, r));
    return 1;
  }
  if (type != REG_DWORD) return 1;
  *out = v;
  return 0;
}

DWORD CSys_ictrl::Reg_Write_Key_Value(HKEY key, LPCWSTR name, const CString& value) {
  LONG r = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCWSTR>(value)),
                         static_cast<DWORD>(value.GetLength()) * sizeof(WCHAR));
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> CSys_ictrl::Reg_Write_Key_Value - CString - %s, err_val = %d\r\n"), name, r));
    return 1;
  }
  return 0;
}

DWORD CSys_ictrl::Reg_Write_Key_Value(HKEY key, LPCWSTR name, DWORD value) {
  LONG r = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> CSys_ictrl::Reg_Write_Key_Value - DWORD - %s, err_val = %d\r\n"), name, r));
    return 1;
  }
  return 0;
}

namespace {

// Runs f on the opened key and closes the key whatever f answers, so f must neither close nor keep
// it. If the key does not open, f is not called and the answer is 1.
template <typename F>
DWORD WithKey(CSys_ictrl* sys, LPCWSTR path, F f) {
  HKEY key = sys->Reg_Open_Key(path);
  if (!key) return 1;
  DWORD r = f(key);
  RegCloseKey(key);
  return r;
}

}  // namespace

DWORD CSys_ictrl::Reg_Read_Key_Value(LPCWSTR path, LPCWSTR name, CString& out) {
  // The HKEY argument selects the overload that works on an open key, so this does not call
  // itself.
  return WithKey(this, path, [&](HKEY k) { return Reg_Read_Key_Value(k, name, out); });
}
DWORD CSys_ictrl::Reg_Read_Key_Value(LPCWSTR path, LPCWSTR name, DWORD* out) {
  return WithKey(this, path, [&](HKEY k) { return Reg_Read_Key_Value(k, name, out); });
}
DWORD CSys_ictrl::Reg_Write_Key_Value(LPCWSTR path, LPCWSTR name, const CString& value) {
  return WithKey(this, path, [&](HKEY k) { return Reg_Write_Key_Value(k, name, value); });
}
DWORD CSys_ictrl::Reg_Write_Key_Value(LPCWSTR path, LPCWSTR name, DWORD value) {
  return WithKey(this, path, [&](HKEY k) { return Reg_Write_Key_Value(k, name, value); });
}

namespace {

// At most 260 characters of a formatted line.
void Format260(WCHAR (&out)[261], LPCWSTR format, va_list args) {
  // _vsnwprintf writes no terminator when the text fills the buffer, hence the zero set at index
  // 260 afterwards.
  _vsnwprintf(out, 260, format, args);
  out[260] = 0;
}

}  // namespace

void CSys_ictrl::Printf_ListBox(HWND list, LPCWSTR format, ...) {
  WCHAR line[261];
  va_list args;
  va_start(args, format);
  Format260(line, format, args);
  va_end(args);
  LRESULT i = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  // LB_ADDSTRING answers a negative number on failure. Selecting the new line also scrolls it into
  // view.
  if (i >= 0) SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void CSys_ictrl::Printf_Window(HWND wnd, LPCWSTR format, ...) {
  WCHAR text[261];
  va_list args;
  va_start(args, format);
  Format260(text, format, args);
  va_end(args);
  SetWindowText(wnd, text);
}

DWORD CSys_ictrl::Get_Object_Store_Size(DWORD* store, DWORD* ram, DWORD* page) {
  HMODULE lib = LoadLibrary(TEXT("coredll.dll"));
  if (!lib) {
    RETAILMSG(1, (TEXT("CSys_ictrl::Get_Object_Store_Size - LoadLibrary Err = %d\r\n"), GetLastError()));
    return 1;
  }
  typedef BOOL (*GetDivision)(LPDWORD, LPDWORD, LPDWORD);
  // Looked up by name at run time, so a system without this export gives a logged failure here and
  // the program still loads.
  auto fn = reinterpret_cast<GetDivision>(GetProcAddress(lib, TEXT("GetSystemMemoryDivision")));
  DWORD r = 0;
  if (!fn) {
    RETAILMSG(1, (TEXT("CSys_ictrl::Get_Object_Store_Size - GetProcAddress Err = %d\r\n"), GetLastError()));
    r = 1;
  } else if (!fn(store, ram, page)) {
    RETAILMSG(1, (TEXT("CSys_ictrl::Get_Object_Store_Size - GetSystemMemoryDivision err = %d\r\n"), GetLastError()));
    r = 1;
  }
  FreeLibrary(lib);
  return r;
}

DWORD CSys_ictrl::Set_Object_Store_Size(DWORD pages) {
  HMODULE lib = LoadLibrary(TEXT("coredll.dll"));
  if (!lib) {
    RETAILMSG(1, (TEXT("CSys_ictrl::Set_Object_Store_Size - LoadLibrary Err = %d\r\n"), GetLastError()));
    return 1;
  }
  typedef DWORD (*SetDivision)(DWORD);
  // Unlike GetSystemMemoryDivision, this function answers 0 for success. A non-zero answer is its
  // own result code, so that value is logged instead of GetLastError.
  auto fn = reinterpret_cast<SetDivision>(GetProcAddress(lib, TEXT("SetSystemMemoryDivision")));
  DWORD r = 0;
  if (!fn) {
    RETAILMSG(1, (TEXT("CSys_ictrl::Set_Object_Store_Size - GetProcAddress Err = %d\r\n"), GetLastError()));
    r = 1;
  } else if (DWORD v = fn(pages)) {
    RETAILMSG(1, (TEXT("CSys_ictrl::Set_Object_Store_Size - SetSystemMemoryDivision Err = %d\r\n"), v));
    r = 1;
  }
  FreeLibrary(lib);
  return r;
}
