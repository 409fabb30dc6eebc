// A program as one is written against Win32: every function, structure and
// pointer type it names that Win32 also spells with a W suffix is named
// that way here. It takes the address of every such function (so that each
// name must resolve to an entry point), then uses a few of each kind in a
// bare unit. Its exit code is the number of the first check that failed, 0
// when all held.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string.h>

namespace {

// Every W-named function whose address can be taken.
const void* const kEntryPoints[] = {
    reinterpret_cast<const void*>(&CreateEventW),
    reinterpret_cast<const void*>(&OpenEventW),
    reinterpret_cast<const void*>(&CreateMutexW),
    reinterpret_cast<const void*>(&OpenMutexW),
    reinterpret_cast<const void*>(&CreateSemaphoreW),
    reinterpret_cast<const void*>(&OpenSemaphoreW),
    reinterpret_cast<const void*>(&CreateFileW),
    reinterpret_cast<const void*>(&DeleteFileW),
    reinterpret_cast<const void*>(&CopyFileW),
    reinterpret_cast<const void*>(&MoveFileW),
    reinterpret_cast<const void*>(&CreateDirectoryW),
    reinterpret_cast<const void*>(&RemoveDirectoryW),
    reinterpret_cast<const void*>(&GetFileAttributesW),
    reinterpret_cast<const void*>(&GetFileAttributesExW),
    reinterpret_cast<const void*>(&SetFileAttributesW),
    reinterpret_cast<const void*>(&FindFirstFileW),
    reinterpret_cast<const void*>(&FindNextFileW),
    reinterpret_cast<const void*>(&GetDiskFreeSpaceExW),
    reinterpret_cast<const void*>(&CreateFileMappingW),
    reinterpret_cast<const void*>(&OpenFileMappingW),
    reinterpret_cast<const void*>(&CreateProcessW),
    reinterpret_cast<const void*>(&GetCommandLineW),
    reinterpret_cast<const void*>(&ShellExecuteExW),
    reinterpret_cast<const void*>(&LoadLibraryW),
    reinterpret_cast<const void*>(&GetModuleHandleW),
    reinterpret_cast<const void*>(&GetModuleFileNameW),
    reinterpret_cast<const void*>(&GetProcAddressW),
    reinterpret_cast<const void*>(&FindResourceW),
    reinterpret_cast<const void*>(&OutputDebugStringW),
    reinterpret_cast<const void*>(&NKDbgPrintfW),
    reinterpret_cast<const void*>(&Process32FirstW),
    reinterpret_cast<const void*>(&Process32NextW),
    reinterpret_cast<const void*>(&RegCreateKeyExW),
    reinterpret_cast<const void*>(&RegOpenKeyExW),
    reinterpret_cast<const void*>(&RegSetValueExW),
    reinterpret_cast<const void*>(&RegQueryValueExW),
    reinterpret_cast<const void*>(&RegDeleteKeyW),
    reinterpret_cast<const void*>(&RegDeleteValueW),
    reinterpret_cast<const void*>(&RegEnumKeyExW),
    reinterpret_cast<const void*>(&RegEnumValueW),
    reinterpret_cast<const void*>(&RegQueryInfoKeyW),
    reinterpret_cast<const void*>(&CreateFontW),
    reinterpret_cast<const void*>(&CreateFontIndirectW),
    reinterpret_cast<const void*>(&GetObjectW),
    reinterpret_cast<const void*>(&ExtTextOutW),
    reinterpret_cast<const void*>(&TextOutW),
    reinterpret_cast<const void*>(&GetTextExtentPointW),
    reinterpret_cast<const void*>(&GetTextExtentPoint32W),
    reinterpret_cast<const void*>(&GetTextExtentExPointW),
    reinterpret_cast<const void*>(&GetTextMetricsW),
    reinterpret_cast<const void*>(&GetTextFaceW),
    reinterpret_cast<const void*>(&DrawTextW),
    reinterpret_cast<const void*>(&wsprintfW),
    reinterpret_cast<const void*>(&wvsprintfW),
    reinterpret_cast<const void*>(&RegisterClassW),
    reinterpret_cast<const void*>(&UnregisterClassW),
    reinterpret_cast<const void*>(&GetClassInfoW),
    reinterpret_cast<const void*>(&GetClassLongW),
    reinterpret_cast<const void*>(&GetClassNameW),
    reinterpret_cast<const void*>(&CreateWindowExW),
    reinterpret_cast<const void*>(&FindWindowW),
    reinterpret_cast<const void*>(&DefWindowProcW),
    reinterpret_cast<const void*>(&CallWindowProcW),
    reinterpret_cast<const void*>(&GetWindowLongW),
    reinterpret_cast<const void*>(&SetWindowLongW),
    reinterpret_cast<const void*>(&GetWindowLongPtrW),
    reinterpret_cast<const void*>(&SetWindowLongPtrW),
    reinterpret_cast<const void*>(&GetWindowTextW),
    reinterpret_cast<const void*>(&SetWindowTextW),
    reinterpret_cast<const void*>(&GetWindowTextLengthW),
    reinterpret_cast<const void*>(&RegisterWindowMessageW),
    reinterpret_cast<const void*>(&SendMessageW),
    reinterpret_cast<const void*>(&SendMessageTimeoutW),
    reinterpret_cast<const void*>(&SendNotifyMessageW),
    reinterpret_cast<const void*>(&PostMessageW),
    reinterpret_cast<const void*>(&PostThreadMessageW),
    reinterpret_cast<const void*>(&GetMessageW),
    reinterpret_cast<const void*>(&PeekMessageW),
    reinterpret_cast<const void*>(&DispatchMessageW),
    reinterpret_cast<const void*>(&IsDialogMessageW),
    reinterpret_cast<const void*>(&DefDlgProcW),
    reinterpret_cast<const void*>(&DialogBoxParamW),
    reinterpret_cast<const void*>(&DialogBoxIndirectParamW),
    reinterpret_cast<const void*>(&CreateDialogParamW),
    reinterpret_cast<const void*>(&CreateDialogIndirectParamW),
    reinterpret_cast<const void*>(&GetDlgItemTextW),
    reinterpret_cast<const void*>(&SetDlgItemTextW),
    reinterpret_cast<const void*>(&SendDlgItemMessageW),
    reinterpret_cast<const void*>(&MessageBoxW),
    reinterpret_cast<const void*>(&LoadStringW),
    reinterpret_cast<const void*>(&LoadBitmapW),
    reinterpret_cast<const void*>(&LoadCursorW),
    reinterpret_cast<const void*>(&LoadIconW),
};

// Every W-named structure and pointer type.
static_assert(sizeof(WNDCLASSW) > 0 && sizeof(PWNDCLASSW) == sizeof(void*) && sizeof(LPWNDCLASSW) == sizeof(void*));
// The 92 bytes are five 4-byte fields (20), eight single-byte ones (8) and a face name of 32
// characters at two bytes each (64). The sum therefore also pins WCHAR at two bytes: with
// four-byte characters it would be 156.
static_assert(sizeof(LOGFONTW) == 92 && sizeof(PLOGFONTW) == sizeof(void*) && sizeof(LPLOGFONTW) == sizeof(void*));
static_assert(sizeof(TEXTMETRICW) > 0 && sizeof(PTEXTMETRICW) == sizeof(void*) && sizeof(LPTEXTMETRICW) == sizeof(void*));
static_assert(sizeof(CREATESTRUCTW) > 0 && sizeof(LPCREATESTRUCTW) == sizeof(void*));
// Only the pointer spellings carry the W for dialog templates, so pointer size is all that is
// checked here.
static_assert(sizeof(LPDLGTEMPLATEW) == sizeof(void*) && sizeof(LPCDLGTEMPLATEW) == sizeof(void*));
static_assert(sizeof(PDLGITEMTEMPLATEW) == sizeof(void*) && sizeof(LPDLGITEMTEMPLATEW) == sizeof(void*));
static_assert(sizeof(WIN32_FIND_DATAW) > 0 && sizeof(PWIN32_FIND_DATAW) == sizeof(void*) &&
              sizeof(LPWIN32_FIND_DATAW) == sizeof(void*));
// Of the 564 bytes, 520 are the executable's name (260 two-byte characters), which leaves 44 for
// the numeric fields.
static_assert(sizeof(PROCESSENTRY32W) == 564 && sizeof(PPROCESSENTRY32W) == sizeof(void*) &&
              sizeof(LPPROCESSENTRY32W) == sizeof(void*));
static_assert(sizeof(SHELLEXECUTEINFOW) > 0 && sizeof(LPSHELLEXECUTEINFOW) == sizeof(void*));
static_assert(sizeof(STARTUPINFOW) > 0 && sizeof(LPSTARTUPINFOW) == sizeof(void*));

// Width that Proc saw in WM_CREATE. It stays 0 until a window of the class is created, so WinMain
// can tell from it that the message arrived with its CREATESTRUCTW intact.
int g_created = 0;

// Window procedure of the "WideNames" class. It answers WM_APP with wp + 1, so the answer depends
// on the parameter having been carried across; whatever else it does not handle goes to
// DefWindowProcW.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    // The structure is only valid during the message, so the width is copied out. Returning 0 lets
    // creation go on; -1 would make CreateWindowW fail.
    g_created = reinterpret_cast<LPCREATESTRUCTW>(lp)->cx;
    return 0;
  }
  if (msg == WM_APP) return static_cast<LRESULT>(wp + 1);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// TRUE for WM_INITDIALOG lets the system set the default focus; FALSE leaves every other message
// to the default dialog handling.
INT_PTR CALLBACK DialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// A dialog template with no items: the header, then empty menu, class and
// title arrays.
struct EmptyDialog {
  // The three words must follow the header directly, because the template is read as one run of
  // memory. DLGTEMPLATE is 18 bytes with two-byte packing, so they lie at offsets 18, 20 and 22. A
  // zero word stands for no menu, the standard dialog class and an empty title.
  DLGTEMPLATE head;
  WORD menu, cls, title;
};

}  // namespace

// The checks return 1 to 21 in the order they run, and the first failure ends the program, so a
// new check needs a number of its own. Later checks build on what earlier ones left: the text
// checks, for example, use the window made before them.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  for (const void* p : kEntryPoints)
    if (!p) return 1;

  // Kernel objects by name.
  HANDLE event = CreateEventW(NULL, TRUE, FALSE, TEXT("WideNamesEvent"));
  // Opened by name, this must be the same event: it is set through the second handle and seen
  // through the first. The zero timeout polls, so a mismatch fails instead of hanging.
  HANDLE same = OpenEventW(EVENT_ALL_ACCESS, FALSE, TEXT("WideNamesEvent"));
  if (!event || !same || !SetEvent(same) || WaitForSingleObject(event, 0) != WAIT_OBJECT_0) return 2;
  CloseHandle(same);
  CloseHandle(event);
  // TRUE makes this thread the owner from the start; ReleaseMutex below succeeds only for the
  // owner.
  HANDLE mutex = CreateMutexW(NULL, TRUE, TEXT("WideNamesMutex"));
  HANDLE mutex2 = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, TEXT("WideNamesMutex"));
  if (!mutex || !mutex2 || !ReleaseMutex(mutex)) return 3;
  CloseHandle(mutex2);
  CloseHandle(mutex);
  // One count is free, so the wait through the second handle takes it at once, from 1 to 0.
  HANDLE sem = CreateSemaphoreW(NULL, 1, 2, TEXT("WideNamesSemaphore"));
  HANDLE sem2 = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, TEXT("WideNamesSemaphore"));
  if (!sem || !sem2 || WaitForSingleObject(sem2, 0) != WAIT_OBJECT_0) return 4;
  CloseHandle(sem2);
  CloseHandle(sem);

  // Files.
  if (!CreateDirectoryW(TEXT("\\NAND Flash\\Wide"), NULL)) return 5;
  // Share mode 0 keeps others from opening the file while this handle is open, so it has to be
  // closed before CopyFileW reads it.
  HANDLE file = CreateFileW(TEXT("\\NAND Flash\\Wide\\a.txt"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD put = 0;
  if (file == INVALID_HANDLE_VALUE || !WriteFile(file, "wide", 4, &put, NULL) || put != 4) return 6;
  CloseHandle(file);
  // TRUE makes the copy fail if the target already exists.
  if (!CopyFileW(TEXT("\\NAND Flash\\Wide\\a.txt"), TEXT("\\NAND Flash\\Wide\\b.txt"), TRUE)) return 7;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(TEXT("\\NAND Flash\\Wide\\*.txt"), &found);
  int files = 0;
  if (find != INVALID_HANDLE_VALUE) {
    // FindFirstFileW has already delivered the first match, so it is counted before asking for the
    // next: a.txt, then b.txt, gives 2.
    do files++;
    while (FindNextFileW(find, &found));
    FindClose(find);
  }
  if (files != 2) return 8;
  // The order matters: a directory must be empty to be removed. The conditions run left to right,
  // and the last one confirms that it is gone, 0xFFFFFFFF being the answer for a path without
  // attributes.
  if (!DeleteFileW(TEXT("\\NAND Flash\\Wide\\a.txt")) || !DeleteFileW(TEXT("\\NAND Flash\\Wide\\b.txt")) ||
      !RemoveDirectoryW(TEXT("\\NAND Flash\\Wide")) || GetFileAttributesW(TEXT("\\NAND Flash\\Wide")) != 0xFFFFFFFF)
    return 9;

  // The registry.
  HKEY key = NULL;
  // size goes in as the room in got and comes back as the bytes stored. got starts at 0, so the 41
  // can only come from the registry.
  DWORD disposition = 0, value = 41, got = 0, size = sizeof(got), type = 0;
  // Registry calls return an error code, with 0 for success, the reverse of the BOOL calls above.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\Wide"), 0, NULL, 0, 0, NULL, &key, &disposition) != 0)
    return 10;
  if (RegSetValueExW(key, TEXT("N"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) != 0 ||
      RegQueryValueExW(key, TEXT("N"), NULL, &type, reinterpret_cast<BYTE*>(&got), &size) != 0 || got != 41)
    return 11;
  RegCloseKey(key);
  if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, TEXT("Software\\Wide")) != 0) return 12;

  // Its own module and command line.
  WCHAR path[MAX_PATH] = {};
  if (!GetModuleFileNameW(NULL, path, MAX_PATH) || !GetModuleHandleW(NULL) || !GetCommandLineW()) return 13;

  // A window class, a window and a message.
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = TEXT("WideNames");
  if (!RegisterClassW(&wc)) return 14;
  // CreateWindowW is a macro over CreateWindowExW, which is why the table lists only the latter.
  // WM_CREATE is sent before it returns, so g_created can be read right after.
  HWND hwnd = CreateWindowW(TEXT("WideNames"), TEXT("Wide names"), WS_POPUP, 0, 0, 120, 40, NULL, NULL, instance,
                            NULL);
  // With no class given, FindWindowW matches on the title alone.
  if (!hwnd || g_created != 120 || FindWindowW(NULL, TEXT("Wide names")) != hwnd) return 15;
  if (SendMessageW(hwnd, WM_APP, 6, 0) != 7) return 16;
  WCHAR title[32] = {};
  // Both lengths leave out the terminating null: "Wide names" is 4 + 1 + 5 = 10 characters.
  if (GetWindowTextW(hwnd, title, 32) != 10 || GetWindowTextLengthW(hwnd) != 10) return 17;

  // Fonts and text.
  LOGFONTW lf = {};
  lf.lfHeight = 16;
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = GetDC(hwnd);
  if (!font || !dc) return 18;
  // The previous font is kept so that it can be put back before the new one is deleted; a font
  // should not be deleted while selected into a device context.
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm = {};
  SIZE extent = {};
  if (!GetTextMetricsW(dc, &tm) || !GetTextExtentPoint32W(dc, TEXT("Wide"), 4, &extent) || extent.cx <= 0) return 19;
  RECT rc = {0, 0, 120, 40};
  // A length of -1 has DrawTextW find the end of the string by its null.
  DrawTextW(dc, TEXT("Wide"), -1, &rc, DT_LEFT);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  DeleteObject(font);

  // A dialog from a template in memory.
  EmptyDialog tmpl = {};
  tmpl.head.style = WS_POPUP;
  // Dialog sizes are in dialog units, scaled by the dialog's font, not in pixels. The item count
  // stays 0 from the initializer.
  tmpl.head.cx = 100;
  tmpl.head.cy = 50;
  // The dialog is modeless: the call returns its window at once, and DestroyWindow, not EndDialog,
  // ends it.
  HWND dialog = CreateDialogIndirectW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(&tmpl), hwnd, DialogProc);
  if (!dialog) return 20;
  DestroyWindow(dialog);

  // The process list.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W pe = {};
  // The size must be set before the first call, which checks it and fails otherwise.
  pe.dwSize = sizeof(pe);
  bool me = false;
  // Walks the whole list, remembering whether this process was in it. If the first call fails, the
  // loop never runs and check 21 reports it.
  for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe))
    me = me || pe.th32ProcessID == GetCurrentProcessId();
  CloseToolhelp32Snapshot(snap);
  if (!me) return 21;

  // The window goes first: a class cannot be unregistered while a window of it exists.
  DestroyWindow(hwnd);
  UnregisterClassW(TEXT("WideNames"), instance);
  OutputDebugStringW(TEXT("wide names: all held\r\n"));
  return 0;
}
