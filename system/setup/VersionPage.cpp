/*
 * Gathers version texts, draws them as rows and runs the update from the card. Boot, OS,
 * application and CAN texts are set at creation, while the Micom and Bluetooth versions come in
 * through setters. A release of the UPGRADE button arrives as WM_BUTTON_EVENT and leads to
 * OnUpgrade. That starts the upgrader directly, or starts canflash and a timer whose handler
 * starts the upgrader later; m_hCanFlash carries the state between the two steps.
 */
#include "VersionPage.h"

#include <shellapi.h>

#include "PaintBuffer.h"
#include "SetupFrm.h"
#include "SetupRes.h"
#include "common.h"
#include "keybeep.h"
#include "keyhelper.h"

#define UPGRADER_FILE TEXT("\\SDMMC Card\\Update\\upgrader.exe")
#define CANFLASH_FILE TEXT("\\SDMMC Card\\Update\\canflash.exe")
#define CARD_CAN_VERSION_FILE TEXT("\\SDMMC Card\\update\\CANVer.bin")
#define CAN_VERSION_FILE TEXT("\\NAND Flash\\CANVersion.dat")
#define BOOT_VERSION_FILE TEXT("\\NAND Flash\\BootVersion.dat")
#define CANFLASH_WND TEXT("ZPW_UPDATE_CAN")
#define APP_VERSION TEXT("V1-v03.53.7DA1221")
// Compared with the whole buyer code, whereas EDITION_BIT_TEST is tested as a bit. 0x142 contains
// 0x40, so this edition shows both the model name and a T after the application version.
#define EDITION_MODEL_NAME 0x142
#define EDITION_BIT_TEST 0x40
// The module's firmware text of BT_STATUS: a field of 15 characters.
#define BT_FIRMWARE_CHARS 15

static const RECT kUpgradeButton = {522, 236, 639, 294};

void ReadVersionFile(LPCWSTR pszPath, WCHAR* pszOut, int cch) {
  pszOut[0] = 0;
  FILE* fp = _wfopen(pszPath, TEXT("r"));
  if (!fp) return;
  WCHAR line[VERSION_TEXT_CHARS];
  // Each pass overwrites the result, so the last line read wins: "V1" then "V2" leaves "V2", and a
  // blank last line leaves an empty text. A line too long for the buffer arrives in pieces, of
  // which the last counts.
  while (fgetws(line, VERSION_TEXT_CHARS, fp)) {
    size_t n = wcslen(line);
    if (n && line[n - 1] == '\n') line[--n] = 0;
    wcsncpy(pszOut, line, static_cast<size_t>(cch - 1));
    // wcsncpy writes no terminator when the line fills the space. With cch 30, a line of 40
    // characters keeps its first 29.
    pszOut[cch - 1] = 0;
  }
  fclose(fp);
}

static BOOL UpgraderOnCard() {
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(UPGRADER_FILE, &fd);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  return TRUE;
}

CVersionPage::CVersionPage()
    : m_szBoot(), m_szOs(), m_szApp(), m_szBt(), m_szCan(), m_byMicom(), m_bUpgradeFound(0), m_hCanFlash(NULL) {}

CVersionPage::~CVersionPage() {
  // Closing the handle does not stop canflash; it only ends the watch on it.
  if (m_hCanFlash) CloseHandle(m_hCanFlash);
}

void CVersionPage::SetMicomVersion(const BYTE* pVersion) { memcpy(m_byMicom, pVersion, sizeof(m_byMicom)); }

BOOL CVersionPage::SetBtFirmware(const WCHAR* pszFirmware) {
  // A full field of 15 characters may have no terminator, so the text is copied by count into a
  // zeroed buffer with one spare place.
  WCHAR text[BT_FIRMWARE_CHARS + 1] = {};
  for (int i = 0; i < BT_FIRMWARE_CHARS && pszFirmware[i]; i++) text[i] = pszFirmware[i];
  if (wcscmp(text, m_szBt) == 0) return FALSE;
  _snwprintf(m_szBt, ARRAYSIZE(m_szBt), TEXT("%s"), text);
  return TRUE;
}

void CVersionPage::CheckUpgrade() {
  const BOOL found = UpgraderOnCard();
  // Nothing is redrawn unless the state changed.
  if (found == (m_bUpgradeFound != 0)) return;
  m_bUpgradeFound = found;
  if (m_hWnd) {
    m_Buttons.SetButtonStyle(m_hWnd, 0, found ? BUTTON_STYLE_VISIBLE : 0);
    // The whole page is redrawn because the notice text changes along with the button.
    InvalidateRect(m_hWnd, NULL, FALSE);
  }
}

void CVersionPage::OnCreate(HWND hWnd) {
  m_Buttons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, hWnd, NULL, GetInstance());
  m_Buttons.AddButton(0, BUTTON_KIND_RELEASE, BUTTON_STATE_NORMAL, 0, kUpgradeButton, IDB_UPGRADE, 0);
  m_Buttons.AddButton(0, BUTTON_KIND_RELEASE, BUTTON_STATE_PRESSED, 0, kUpgradeButton, IDB_UPGRADE_DOWN, 0);
  const DWORD code = g_SetupFrm.m_dwBuyerCode;
  ReadVersionFile(BOOT_VERSION_FILE, m_szBoot, VERSION_TEXT_CHARS);
  DWORD size = sizeof(m_szOs);
  if (!ReadRegInfo(TEXT("SOFTWARE\\KVO\\System"), TEXT("OSVersion"), m_szOs, &size)) m_szOs[0] = 0;
  _snwprintf(m_szApp, ARRAYSIZE(m_szApp), (code & EDITION_BIT_TEST) ? TEXT("%sT") : TEXT("%s"), APP_VERSION);
  m_bUpgradeFound = UpgraderOnCard();
  if (m_bUpgradeFound) m_Buttons.SetButtonStyle(hWnd, 0, BUTTON_STYLE_VISIBLE);
  // OnUpgrade compares the card's version with this text, so it has to be loaded here and not just
  // when the row is drawn.
  if (code == EDITION_CODE_CAN) ReadVersionFile(CAN_VERSION_FILE, m_szCan, VERSION_SHORT_CHARS);
}

void CVersionPage::OnPaint(HWND hWnd) {
  CPaintBuffer paint(hWnd);
  HDC mem = paint.dc();
  HBITMAP back = LoadBitmap(GetInstance(), MAKEINTRESOURCE(IDB_BACKGROUND));
  DrawBitmap(mem, 0, 0, TAB_AREA_WIDTH, TAB_AREA_HEIGHT, back, 0, TAB_AREA_TOP);
  if (back) DeleteObject(back);
  m_Buttons.DrawButtons(mem);
  HGDIOBJ oldFont = SelectObject(mem, g_SetupFrm.m_hValueFont);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, PAGE_TEXT_COLOUR);
  RECT notice = {375, 93, 775, 293};
  DrawText(mem,
           m_bUpgradeFound ? TEXT("Software upgrade is detected\r\non SD Card in NAVI slot.\r\nPress the UPGRADE button "
                                  "to begin.")
                           : TEXT("No firmware has been detected.\r\nPlease insert SD card including new firmware to "
                                  "NAVI Slot."),
           -1, &notice, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
  RECT picture = {10, 20, 360, 304};
  DrawBitmap(mem, &picture, IDB_VERSION_PICTURE, GetInstance());

  const DWORD code = g_SetupFrm.m_dwBuyerCode;
  const BOOL voxa = (code & EDITION_BIT_VOXA) != 0;
  // The pitch follows the number of rows so that the last one stays above the picture's lower edge
  // at 304: four rows at 47 end at 261, five at 41 end at 284, and six at 35 end at 295.
  const int pitch = voxa ? 47 : code == EDITION_CODE_CAN ? 35 : 41;
  WCHAR micom[40];
  // The year is printed in hexadecimal: bytes 3, 53, 10, 12, 21 give 2010, which is 7DA, and the
  // text V1-v03.53.7DA1221.
  _snwprintf(micom, ARRAYSIZE(micom), TEXT("V1-v%02d.%02d.%03X%02d%02d"), m_byMicom[0], m_byMicom[1], m_byMicom[2] + 2000, m_byMicom[3],
           m_byMicom[4]);
  // The number n is the place on screen, not the array index. VOXA hides Bluetooth, so Micom moves
  // up to row 3 and leaves no gap.
  struct Row {
    int n;
    LPCWSTR label;
    LPCWSTR value;
    BOOL shown;
  } rows[] = {
      {0, TEXT("Boot :"), m_szBoot, TRUE},          {1, TEXT("OS :"), m_szOs, TRUE},
      {2, TEXT("App. :"), m_szApp, TRUE},           {3, TEXT("Bluetooth :"), m_szBt, !voxa},
      {voxa ? 3 : 4, TEXT("Micom :"), micom, TRUE}, {5, TEXT("CAN :"), m_szCan, code == EDITION_CODE_CAN},
  };
  for (const Row& r : rows) {
    if (!r.shown) continue;
    RECT label = {25, 90 + r.n * pitch, 365, 120 + r.n * pitch};
    // The value stays inside the box (to x 355), however long a version.
    RECT value = {150, 90 + r.n * pitch, 355, 120 + r.n * pitch};
    DrawText(mem, r.label, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    DrawFittedText(mem, r.value, value, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (code == EDITION_MODEL_NAME) {
    SetTextColor(mem, RGB(200, 200, 0));
    RECT model = {378, 23, 778, 53};
    DrawText(mem, TEXT("Model Name : VELLOMARIS"), -1, &model, DT_LABEL_CENTRE);
  }
  SelectObject(mem, oldFont);
}

BOOL CVersionPage::StartProgram(HWND hWnd, LPCWSTR pszPath, HANDLE* phProcess) {
  // Checked first so that the user is told the bare file name, such as canflash.exe. TRUE from
  // this method means that the file was there, not that the program has finished.
  if (GetFileAttributes(pszPath) == INVALID_FILE_ATTRIBUTES) {
    WCHAR text[MAX_PATH + 32];
    LPCWSTR name = wcsrchr(pszPath, '\\');
    _snwprintf(text, ARRAYSIZE(text), TEXT("%s is not Exist!!."), name ? name + 1 : pszPath);
    MessageBox(hWnd, text, TEXT("Check!"), MB_OK);
    return FALSE;
  }
  SHELLEXECUTEINFO sei = {};
  sei.cbSize = sizeof(sei);
  // Windows returns a process handle only with SEE_MASK_NOCLOSEPROCESS, and the caller must then
  // close it. It is requested only when phProcess is given, so no handle is left without an owner.
  sei.fMask = SEE_MASK_FLAG_NO_UI | (phProcess ? SEE_MASK_NOCLOSEPROCESS : 0);
  sei.hwnd = hWnd;
  sei.lpFile = pszPath;
  sei.nShow = SW_SHOWNORMAL;
  ShellExecuteEx(&sei);
  if (phProcess) *phProcess = sei.hProcess;
  return TRUE;
}

void CVersionPage::OnUpgrade(HWND hWnd) {
  RequestKeyBeep(0);
  if (!m_bUpgradeFound) return;
  if (g_SetupFrm.m_dwBuyerCode == EDITION_CODE_CAN) {
    WCHAR card[VERSION_SHORT_CHARS];
    ReadVersionFile(CARD_CAN_VERSION_FILE, card, VERSION_SHORT_CHARS);
    // Any difference counts, whether the card's version is older or newer. A missing card file
    // reads as an empty text, which also differs from a known version.
    if (wcscmp(card, m_szCan) != 0) {
      if (m_hCanFlash) CloseHandle(m_hCanFlash);
      m_hCanFlash = NULL;
      // If canflash is missing the update ends here, and the upgrader is not started either.
      if (!StartProgram(hWnd, CANFLASH_FILE, &m_hCanFlash)) return;
      SetTimer(hWnd, TIMER_CANFLASH, CANFLASH_CHECK_MS, NULL);
      return;
    }
  }
  StartProgram(hWnd, UPGRADER_FILE, NULL);
}

// canflash may not have made its window at the first tick: it is waited
// for as a process too, so that the upgrader never starts while it flashes.
void CVersionPage::OnCanFlashTimer(HWND hWnd) {
  // A timeout of 0 only asks whether the process still runs, so the window stays responsive
  // between ticks.
  if (m_hCanFlash && WaitForSingleObject(m_hCanFlash, 0) == WAIT_TIMEOUT) return;
  // The window title is the second test, and the only one when no process handle was obtained.
  if (FindWindow(NULL, CANFLASH_WND)) return;
  if (m_hCanFlash) CloseHandle(m_hCanFlash);
  m_hCanFlash = NULL;
  // The timer must stop before StartProgram, whose message box for a missing file runs its own
  // message loop. Further ticks would come back in here and start the upgrader again.
  KillTimer(hWnd, TIMER_CANFLASH);
  // Read again so that the CAN row shows what the file holds after flashing.
  ReadVersionFile(CAN_VERSION_FILE, m_szCan, VERSION_SHORT_CHARS);
  InvalidateRect(hWnd, NULL, FALSE);
  StartProgram(hWnd, UPGRADER_FILE, NULL);
}

void CVersionPage::EndHold() {
  if (m_hWnd) m_Buttons.CancelPress(m_hWnd);
}

LRESULT CVersionPage::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) EndHold();
  switch (uMsg) {
    case WM_CREATE:
      OnCreate(hWnd);
      return 0;
    case WM_DESTROY:
      // Once the window is gone, the end of canflash no longer starts the upgrader.
      KillTimer(hWnd, TIMER_CANFLASH);
      m_Buttons.Destroy();
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
    case WM_TIMER:
      if (wParam == TIMER_CANFLASH) OnCanFlashTimer(hWnd);
      return 0;
    case WM_LBUTTONDOWN:
      // The casts to SHORT keep the sign, since a point left of or above the window has negative
      // coordinates.
      m_Buttons.OnLButtonDown(hWnd, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      m_Buttons.OnLButtonUp(hWnd);
      return 0;
    case WM_BUTTON_EVENT:
      // The low word is the button number and the high word the event, so only a completed release
      // of button 0 starts the upgrade.
      if (HIWORD(wParam) == BUTTON_EVENT_RELEASE && LOWORD(wParam) == 0) OnUpgrade(hWnd);
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
