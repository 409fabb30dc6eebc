// standin: stands in for a sibling program that is not part of the system.
// Installed under that program's file name, it creates the program's
// windows (standin_table.h) with their names and classes, answers every
// message with 0 as a window that exists (a WM_COPYDATA record with 1),
// and writes each message and each WM_COPYDATA record it receives to
// run/standin/<title>.log of its unit (`hu standin TITLE` prints it; the
// launcher empties the records at each start, and each line begins with the
// seconds since the unit's start). WM_CLOSE or WM_DESTROY ends it. A program
// that is a source of the conductor reports itself up and down to it. On the
// home key (WM_GO_HOME) it brings the main shell to the front, as the
// programs do. vidframe's hidden window plays the VOXA media when the shell
// asks (WM_SOURCE_PLAY_CTRL 1 or 2: KVO_MsVoxa in front, source 12 up; 0:
// down) and the rear media (WM_REAR_AUX_SELECT selection: KVO_Rear_Media in
// front, source 4 up with the selection; 0: down). sathub tells the shell
// its tuner (WM_SDARS_STATE: the satellite radio, KVO_Satradio) at its start
// and again after a stop, and plays it on WM_SOURCE_PLAY_CTRL 1 (source 5
// up; 0 and 4, the ignition off: down). A program that runs from the map card (the navigation) ends
// when the card is taken out, and tells the shell (WM_MAP_CARD_STATE 1).
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include <map>
#include <string>

#include "core/unit.h"
#include "core/utf.h"
#include "kvo_messages.h"
#include "kvo_records.h"
#include "tools/standin/standin_table.h"

namespace {

std::map<HWND, FILE*> g_logs;
int g_windows = 0;
// A program that runs from the map card (the navigation): its CE path;
// empty for the others.
std::u16string g_on_card;
// Whether it has told the shell its card is gone: notices of other media
// still queued behind the card's find it gone too, and the shell hears it
// once.
bool g_told_card_gone = false;
// A shell that runs from the main shell's start and plays its sources when
// asked: vidframe (the VOXA media and rear media) or sathub (the satellite
// radio); none for the others.
enum class Player { kNone, kVidframe, kSathub } g_player = Player::kNone;

// The satellite tuner sathub reports: kind 0, whose screen is KVO_Satradio
// (WM_SDARS_STATE wParam, with lParam 3 for a tuner found).
constexpr WPARAM kSatelliteTuner = 0;

void TellTuner() {
  if (HWND conductor = FindWindow(NULL, TEXT("KVO_Conductor"))) SendMessage(conductor, WM_SDARS_STATE, kSatelliteTuner, 3);
}

// A source plays on the program's own time, after the shell's message has
// been answered: the screen comes to the front and the source reports up.
constexpr UINT kPlaySource = WM_APP + 1;  // wParam source, lParam what the shell asked (0: stop)

void PlaySource(int source, LPARAM asked) {
  LPCWSTR title = source == 12 ? TEXT("KVO_MsVoxa") : source == 4 ? TEXT("KVO_Rear_Media") : TEXT("KVO_Satradio");
  const bool play = source == 4 ? asked != 0 : asked == 1 || (source == 12 && asked == 2);
  HWND screen = FindWindow(NULL, title);
  if (screen && play) {
    ShowWindow(screen, SW_SHOWNORMAL);
    SetForegroundWindow(screen);
  } else if (screen) {
    ShowWindow(screen, SW_HIDE);
  }
  // The rear media reports its selection (the shell takes it as the rear
  // AUX choice); the others report up or down.
  const LPARAM up = source == 4 ? asked : play ? 1 : 0;
  if (HWND conductor = FindWindow(NULL, TEXT("KVO_Conductor"))) SendMessage(conductor, WM_SOURCE_STATE, source, up);
  // A stop leaves the satellite tuner there (the ignition off, 4, does not).
  if (source == 5 && asked == 0) TellTuner();
}

void Record(HWND hwnd, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Record(HWND hwnd, const char* fmt, ...) {
  auto it = g_logs.find(hwnd);
  if (it == g_logs.end() || !it->second) return;
  // The unit's tick count starts with the unit.
  DWORD ms = GetTickCount();
  fprintf(it->second, "%lu.%03lu ", static_cast<unsigned long>(ms / 1000), static_cast<unsigned long>(ms % 1000));
  va_list ap;
  va_start(ap, fmt);
  vfprintf(it->second, fmt, ap);
  va_end(ap);
  fputc('\n', it->second);
  fflush(it->second);
}

// The fields of backstage's status records, one line after the record's
// bytes, so that what the front ends would show can be read.
void RecordStatusFields(HWND hwnd, const COPYDATASTRUCT* cds) {
  if ((cds->dwData == CD_BT_STATUS || cds->dwData == CD_BT_CALLER_ID) && cds->cbData == sizeof(BT_STATUS)) {
    BT_STATUS s;
    memcpy(&s, cds->lpData, sizeof(s));
    char16_t phone[21] = {}, name[21] = {};
    char number[33] = {};
    memcpy(phone, s.phoneName, sizeof(s.phoneName));
    memcpy(name, s.callerName, sizeof(s.callerName));
    memcpy(number, s.callerNumber, sizeof(s.callerNumber));
    Record(hwnd, "bt link=%u call=%u stream=%u flags=0x%02X phone=\"%s\" caller=\"%s\" callerName=\"%s\" "
           "callerKind=%u paired=%u transfer=%u",
           s.linkState, s.callState, s.streamState, s.flags, hu::ToUtf8(phone).c_str(), number,
           hu::ToUtf8(name).c_str(), s.callerKind, s.pairedCount, s.transferState);
  } else if (cds->dwData >= CD_IPOD_STATUS && cds->dwData <= CD_IPOD_PLAY_STATE &&
             cds->cbData == sizeof(IPOD_STATUS)) {
    auto* s = static_cast<const IPOD_STATUS*>(cds->lpData);
    // Each text is cut at its field's end, whatever the record holds.
    auto text = [](const WCHAR* w) {
      size_t n = 0;
      while (n < 260 && w[n]) n++;
      return hu::ToUtf8(std::u16string(w, n));
    };
    std::string entries;
    for (DWORD i = 0; i < 6; i++) entries += " \"" + text(s->entry[i]) + "\"";
    Record(hwnd,
           "ipod code=0x%lX status=\"%s\" flags=0x%02X play=%u track=%u title=\"%s\" artist=\"%s\" album=\"%s\" "
           "art=%u list=%u page=%u/%u entries:%s",
           static_cast<unsigned long>(cds->dwData), text(s->statusText).c_str(), s->flags, s->playState, static_cast<unsigned>(s->trackIndex),
           text(s->title).c_str(), text(s->artist).c_str(), text(s->album).c_str(),
           s->artwork.written, s->listState, static_cast<unsigned>(s->page), static_cast<unsigned>(s->pages),
           entries.c_str());
  } else if ((cds->dwData == CD_DVBT_STATUS || cds->dwData == CD_DVBT_SERVICE_STATE) &&
             cds->cbData == sizeof(DVBT_STATUS)) {
    auto* s = static_cast<const DVBT_STATUS*>(cds->lpData);
    char16_t version[31] = {};
    memcpy(version, s->version, sizeof(s->version));
    Record(hwnd, "dvbt flags=0x%02X group=%u index=%u lcn=%u services=%u/%u/%u ready=%u version=\"%s\"", s->flags,
           s->group, s->index, s->lcn, s->lists[0].reported, s->lists[1].reported, s->lists[2].reported, s->ready,
           hu::ToUtf8(version).c_str());
  }
}

LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Its title is kept as any window's: its own paint reads it through
  // WM_GETTEXT, as programs of the unit may.
  if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH || msg == WM_SETTEXT)
    return DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string hex;
    char b[4];
    for (DWORD i = 0; cds && cds->lpData && i < cds->cbData; i++) {
      snprintf(b, sizeof(b), i ? " %02X" : "%02X", static_cast<const uint8_t*>(cds->lpData)[i]);
      hex += b;
    }
    Record(hwnd, "copydata from=0x%lX dwData=0x%lX cbData=%lu data=%s", static_cast<unsigned long>(wParam),
           static_cast<unsigned long>(cds ? cds->dwData : 0), static_cast<unsigned long>(cds ? cds->cbData : 0),
           hex.c_str());
    if (cds && cds->lpData) RecordStatusFields(hwnd, cds);
    // A receiver that took the record answers 1; senders log anything else.
    return 1;
  }
  if (msg == WM_PAINT) {
    // Shown as a plain panel with its name, so that screenshots tell the
    // stand-ins apart; painting is not recorded.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = CreateSolidBrush(RGB(40, 40, 48));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    WCHAR title[64] = {};
    GetWindowText(hwnd, title, 63);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(220, 220, 220));
    DrawText(dc, title, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
    return 0;
  }
  Record(hwnd, "message=0x%04X wParam=0x%lX lParam=0x%lX", msg, static_cast<unsigned long>(wParam),
         static_cast<unsigned long>(lParam));
  switch (msg) {
    case WM_SOURCE_PLAY_CTRL:
      // vidframe: 1 plays, 2 plays for the VOXA call, 0 stops; 3 only
      // readies it. sathub: 1 plays, 0 stops, 4 stops for the ignition off;
      // 2 (with a tuner in wParam) only checks a tuner.
      if (g_player == Player::kVidframe && (lParam == 0 || lParam == 1 || lParam == 2))
        PostMessage(hwnd, kPlaySource, 12, lParam);
      if (g_player == Player::kSathub && (lParam == 0 || lParam == 1 || lParam == 4))
        PostMessage(hwnd, kPlaySource, 5, lParam);
      return 0;
    case WM_REAR_AUX_SELECT:
      if (g_player == Player::kVidframe && lParam >= 0 && lParam <= 3) PostMessage(hwnd, kPlaySource, 4, lParam);
      return 0;
    case kPlaySource:
      if (g_player != Player::kNone) PlaySource(static_cast<int>(wParam), lParam);
      return 0;
    case WM_GO_HOME:
      if (HWND home = FindWindow(NULL, TEXT("KVO_Conductor"))) SetForegroundWindow(home);
      return 0;
    case WM_DEVICECHANGE:
      // Its card taken out, a program that runs from it cannot go on: it
      // tells the shell the map card is gone and ends.
      if (wParam == DBT_DEVICEREMOVECOMPLETE && !g_on_card.empty() &&
          GetFileAttributes(g_on_card.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (g_told_card_gone) return 0;
        g_told_card_gone = true;
        if (HWND conductor = FindWindow(NULL, TEXT("KVO_Conductor"))) PostMessage(conductor, WM_MAP_CARD_STATE, 1, 0);
        PostQuitMessage(0);
      }
      return 0;
    case WM_CLOSE:
    case WM_DESTROY:
      // The sibling program ends on either; so does its stand-in.
      PostQuitMessage(0);
      return 0;
    case WM_NCCREATE:
    case WM_ERASEBKGND:
      return TRUE;  // creation goes on; the paint covers the background
    default:
      return 0;
  }
}

const hu::StandIn* Find(const std::u16string& file) {
  for (const hu::StandIn& s : hu::StandIns()) {
    const char16_t* a = s.file;
    size_t i = 0;
    for (; a[i] && i < file.size(); i++) {
      char16_t x = a[i], y = file[i];
      if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
      if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
      if (x != y) break;
    }
    if (!a[i] && i == file.size()) return &s;
  }
  return nullptr;
}

// The edition's navigation program: installed at the path the edition
// names (SOFTWARE\MAPPATH), one visible window titled MapWndName. Its
// source is marked -2: it reports itself with NAV_RUNNING, not as a source.
const hu::StandIn* NavigationStandIn(const std::u16string& file) {
  static std::u16string title;
  static hu::StandIn nav;
  auto read = [](LPCWSTR value) {
    HKEY key;
    WCHAR text[260] = {};
    DWORD type = 0, size = sizeof(text) - sizeof(WCHAR);
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\MAPPATH"), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return std::u16string();
    LONG rc = RegQueryValueEx(key, value, NULL, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : std::u16string();
  };
  std::u16string name = read(TEXT("MapAppName"));
  if (name.empty() || name.size() != file.size() || _wcsicmp(name.c_str(), file.c_str()) != 0) return nullptr;
  title = read(TEXT("MapWndName"));
  if (title.empty()) return nullptr;
  nav = {file.c_str(), {{title.c_str(), true}}, -2};
  nav.file = u"navigation";
  return &nav;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int nCmdShow) {
  // Who am I: the file name the unit started me under.
  const char* ce = getenv("HU_CE_PATH");
  std::string path = ce ? ce : "";
  size_t slash = path.find_last_of("\\/");
  std::u16string file = hu::ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
  const hu::StandIn* me = Find(file);
  if (!me) me = NavigationStandIn(file);
  const bool navigation = me && me->source == -2;
  if (me && std::u16string(me->file) == u"vidframe.exe") g_player = Player::kVidframe;
  if (me && std::u16string(me->file) == u"sathub.exe") g_player = Player::kSathub;
  if (!me) {
    OutputDebugString(TEXT("standin: started under a name that has no stand-in entry\r\n"));
    return 1;
  }
  static const std::u16string kMapCard = u"\\SDMMC Card\\";
  const std::u16string ce_path = hu::ToUtf16(path);
  if (ce_path.size() > kMapCard.size() && _wcsnicmp(ce_path.c_str(), kMapCard.c_str(), kMapCard.size()) == 0)
    g_on_card = ce_path;
  std::string dir = hu::UnitRunDir() + "/standin";
  mkdir(dir.c_str(), 0700);
  for (const hu::StandInWindow& w : me->windows) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = StandInProc;
    wc.hInstance = instance;
    wc.lpszClassName = w.title;
    RegisterClass(&wc);
    FILE* log = fopen((dir + "/" + hu::ToUtf8(w.title) + ".log").c_str(), "a");
    // Messages sent during creation are recorded under the new handle.
    // A program that waits in the background comes up in front when it is
    // started to be shown (the shell's ShellExecuteEx, SW_SHOWNORMAL).
    const bool asked_to_show = nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWMAXIMIZED || nCmdShow == SW_RESTORE;
    bool shown = w.visible && !w.shown_when_asked && (!w.starts_hidden || asked_to_show);
    HWND hwnd = CreateWindowEx(0, w.title, w.title, WS_POPUP | (shown ? WS_VISIBLE : 0), 0, 0,
                               w.visible ? 800 : 0, w.visible ? 480 : 0, NULL, NULL, instance, NULL);
    if (!hwnd) {
      if (log) fclose(log);
      continue;
    }
    g_logs[hwnd] = log;
    Record(hwnd, "created title=%s visible=%d", hu::ToUtf8(w.title).c_str(), shown ? 1 : 0);
    g_windows++;
  }
  if (!g_windows) return 1;
  auto report = [me](int up) {
    HWND conductor = FindWindow(NULL, u"KVO_Conductor");
    if (me->source >= 0 && conductor) SendMessage(conductor, WM_SOURCE_STATE, me->source, up);
  };
  report(1);
  // The navigation tells the shell it runs, and at its end that it stopped.
  const UINT running = navigation ? RegisterWindowMessage(TEXT("NAV_RUNNING")) : 0;
  auto tellRunning = [running](int up) {
    HWND conductor = FindWindow(NULL, u"KVO_Conductor");
    if (running && conductor) PostMessage(conductor, running, up, 0);
  };
  tellRunning(1);
  if (g_player == Player::kSathub) TellTuner();
  // The radio tells the shell once its front end is ready.
  if (std::u16string(me->file) == u"Radio.exe") {
    HWND conductor = FindWindow(NULL, u"KVO_Conductor");
    if (conductor) SendMessage(conductor, WM_RADIO_READY, 1, 0);
  }
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  report(0);
  tellRunning(0);
  for (auto& [hwnd, log] : g_logs)
    if (log) fclose(log);
  return 0;
}
