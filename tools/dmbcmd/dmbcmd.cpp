// dmbcmd: drives DMB0: of a running unit from the command line: the unit
// in --unit DIR, else HU_UNIT's, else hu's default folder.
//
//   dmbcmd status        flags, boot state, version, level, last service
//   dmbcmd scan          a band scan, printing the driver's notices
//   dmbcmd list          ensembles and services of the active list
//   dmbcmd select T I    plays service I of type T (0 video, 1 audio, 2 data)
//                        and keeps it as the last service
//   dmbcmd dls           the DLS texts queued in the driver
//   dmbcmd time          the broadcast date and time
//   dmbcmd restart       boots the chip again from the image the driver knows
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/client.h"
#include "core/error_words.h"
#include "core/unit.h"
#include "core/utf.h"
#include "dmb_ioctl.h"
#include "dmb_records.h"

namespace {

HANDLE g_dev = INVALID_HANDLE_VALUE;

// What failed, and the system's error in words and number.
void TellError(const char* what) {
  const DWORD error = GetLastError();
  fprintf(stderr, "dmbcmd: %s: %s (error %u)\n", what, hu::Win32ErrorWords(error).c_str(), error);
}

BOOL Io(DWORD i, const std::vector<DWORD>& in, void* out = nullptr, DWORD out_len = 0) {
  DWORD ret = 0;
  return DeviceIoControl(g_dev, DMB_IOCTL(i), in.empty() ? nullptr : const_cast<DWORD*>(in.data()),
                         static_cast<DWORD>(in.size() * 4), out, out_len, &ret, nullptr);
}

std::string Label(const BYTE* b, size_t n) {
  std::string s(reinterpret_cast<const char*>(b), strnlen(reinterpret_cast<const char*>(b), n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int Status() {
  DWORD st[2] = {}, ver[2] = {}, level[3] = {}, last[3] = {}, db = 0;
  if (!Io(15, {}, st, sizeof(st))) {
    TellError("status read failed");
    return 1;
  }
  Io(16, {}, ver, sizeof(ver));
  Io(37, {}, level, sizeof(level));
  Io(6, {}, &db, sizeof(db));
  Io(22, {}, last, sizeof(last));
  printf("sys_flag 0x%08x boot_err 0x%08x%s%s%s\n", st[0], st[1], (st[0] & 1) ? " booted" : "",
         (st[0] & 0x80000000u) ? " emergency" : "", (st[0] & 0x100) ? " scanning" : "");
  printf("sdk version 0x%08x\n", ver[0]);
  printf("level %d tuning state 0x%04x\n", static_cast<int>(level[0] & 0x7FFFFFFF) == 0x7FFFFFFF ? -1 :
                                               static_cast<int>(level[0] & 0x7FFFFFFF), level[2]);
  printf("active list %u, last service type %u index %u of %u\n", db, last[0], last[1], last[2]);
  return 0;
}

int List() {
  DWORD n = 0;
  if (!Io(18, {}, &n, sizeof(n))) {
    TellError("no list");
    return 1;
  }
  for (DWORD e = 0; e < n; e++) {
    BYTE name[17] = {};
    DWORD services = 0;
    Io(27, {e}, name, sizeof(name));
    Io(19, {e}, &services, sizeof(services));
    printf("ensemble %u \"%s\": %u services\n", e, Label(name, 16).c_str(), services);
    for (DWORD s = 0; s < services; s++) {
      BYTE sname[17] = {};
      Io(25, {e, s}, sname, sizeof(sname));
      printf("  service %u \"%s\"\n", s, Label(sname, 16).c_str());
    }
  }
  const char* kinds[3] = {"video", "audio", "data"};
  for (DWORD t = 0; t < 3; t++) {
    DWORD c = 0;
    Io(17, {t}, &c, sizeof(c));
    printf("%s: %u\n", kinds[t], c);
    for (DWORD i = 0; i < c; i++) {
      BYTE sname[17] = {};
      Io(24, {t, i}, sname, sizeof(sname));
      printf("  %u %u \"%s\"\n", t, i, Label(sname, 16).c_str());
    }
  }
  return 0;
}

// The driver's notices during a scan, until it is done.
UINT g_msg = 0;
int g_result = 1;

LRESULT CALLBACK NoticeProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == g_msg && g_msg) {
    DWORD code = static_cast<DWORD>(wp), v = static_cast<DWORD>(lp);
    switch (code) {
      case MSG_SCAN_PROGRESS: printf("progress: frequency %u of %u\n", v >> 16, v & 0xFFFF); break;
      case MSG_ENSEMBLE_FOUND: printf("found: ensemble %u\n", v); break;
      case MSG_SCAN_DONE:
        printf("done: %u ensembles\n", v);
        g_result = 0;
        PostQuitMessage(0);
        break;
      case MSG_ERROR_REPORT:
        printf("error report: the driver is in emergency state\n");
        PostQuitMessage(0);
        break;
      default: printf("notice 0x%08x %u\n", code, v); break;
    }
    fflush(stdout);
    return 0;
  }
  if (m == WM_TIMER) {
    fprintf(stderr, "dmbcmd: the scan did not end within 120 s\n");
    Io(35, {});
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

// The window the driver's notices go to (the DMB screen's DLS panel); 0
// when it cannot be read.
DWORD NoticeWindow() {
  static DMB_CTRL_INFO ctrl;
  DWORD got = 0;
  if (SetFilePointer(g_dev, 0, nullptr, 4) == INVALID_SET_FILE_POINTER ||
      !ReadFile(g_dev, &ctrl, sizeof(ctrl), &got, nullptr) || got != sizeof(ctrl)) {
    return 0;
  }
  return ctrl.m_hwnd;
}

int Scan() {
  g_msg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  // The scan takes the notices; the window that had them gets them back.
  DWORD before = NoticeWindow();
  WNDCLASS wc = {};
  wc.lpfnWndProc = NoticeProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = TEXT("DmbCmdNotices");
  RegisterClass(&wc);
  HWND w = CreateWindow(TEXT("DmbCmdNotices"), TEXT("dmbcmd"), 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  if (!w) {
    TellError("no window for the notices");
    return 1;
  }
  DWORD hwnd = static_cast<DWORD>(reinterpret_cast<uintptr_t>(w));
  if (!Io(33, {hwnd})) {
    TellError("scan refused");
    return 1;
  }
  SetTimer(w, 1, 120000, nullptr);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  HWND back = reinterpret_cast<HWND>(static_cast<uintptr_t>(before));
  Io(5, {back != w && IsWindow(back) ? before : 0});
  DestroyWindow(w);
  return g_result;
}

int Select(const char* t, const char* i) {
  char* end = nullptr;
  unsigned long type = strtoul(t, &end, 10);
  if (*end) return 2;
  unsigned long idx = strtoul(i, &end, 10);
  if (*end) return 2;
  std::vector<DWORD> in = {static_cast<DWORD>(type), static_cast<DWORD>(idx)};
  if (!Io(29, in)) {
    fprintf(stderr, "dmbcmd: no service %lu %lu\n", type, idx);
    return 1;
  }
  if (!Io(14, in)) fprintf(stderr, "dmbcmd: the last service was not kept\n");
  BYTE name[17] = {};
  Io(24, in, name, sizeof(name));
  printf("selected \"%s\"\n", Label(name, 16).c_str());
  return 0;
}

int Dls() {
  DWORD n = 0;
  if (!Io(42, {}, &n, sizeof(n))) {
    TellError("no DLS queue");
    return 1;
  }
  for (DWORD i = 0; i < n; i++) {
    WCHAR text[132] = {};
    SetFilePointer(g_dev, static_cast<LONG>(i), nullptr, 0);
    DWORD got = 0;
    if (!ReadFile(g_dev, text, sizeof(text) - sizeof(WCHAR), &got, nullptr)) continue;
    printf("%u: %s\n", i, hu::ToUtf8(std::u16string(text)).c_str());
  }
  if (!n) printf("no DLS text\n");
  return 0;
}

int Time() {
  BYTE t[8] = {};
  if (!Io(39, {}, t, sizeof(t))) {
    fprintf(stderr, "dmbcmd: no date and time\n");
    return 1;
  }
  printf("%04u-%02u-%02u %02u:%02u:%02u weekday %u\n", t[0] | (t[1] << 8), t[2], t[3], t[5], t[6], t[7], t[4]);
  return 0;
}

int Restart() {
  if (!Io(1, {})) {
    TellError("restart refused");
    return 1;
  }
  printf("restart requested\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each line as it is printed: a scan's progress reaches a pipe while the
  // scan runs.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string option;
  const int given = hu::TakeUnitOption(&args, &option);
  std::string verb = args.empty() ? "" : args[0];
  bool plain = verb == "status" || verb == "scan" || verb == "list" || verb == "dls" || verb == "time" ||
               verb == "restart";
  bool known = plain ? args.size() == 1 : verb == "select" ? args.size() == 3 : false;
  if (!known || given < 0) {
    fprintf(stderr,
            "usage: dmbcmd [--unit DIR] status | scan | list | select TYPE INDEX | dls | time | restart\n"
            "       (the unit: --unit DIR, else HU_UNIT, else hu's default folder)\n");
    return 2;
  }
  // The unit as hu takes it: with neither --unit nor HU_UNIT, the one
  // `hu start` started in its default folder.
  std::string unit, error;
  if (!hu::ToolUnitFolder(given > 0 ? &option : nullptr, &unit, &error)) {
    fprintf(stderr, "dmbcmd: %s\n", error.c_str());
    return given > 0 && option.empty() ? 2 : 1;
  }
  hu::SetUnitRoot(unit);
  // A person's tool on the unit: served under a flood of strangers.
  hu::BecomeOperatorOf(hu::UnitRoot(), argv);
  if (!hu::ServerAvailable()) {
    fprintf(stderr, "dmbcmd: the unit at %s is not running\n", unit.c_str());
    return 1;
  }
  g_dev = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (g_dev == INVALID_HANDLE_VALUE) {
    TellError("cannot open DMB0");
    return 1;
  }
  int r = 2;
  if (verb == "status") r = Status();
  else if (verb == "scan") r = Scan();
  else if (verb == "list") r = List();
  else if (verb == "select") r = Select(args[1].c_str(), args[2].c_str());
  else if (verb == "dls") r = Dls();
  else if (verb == "time") r = Time();
  else if (verb == "restart") r = Restart();
  if (r == 2) fprintf(stderr, "usage: dmbcmd select TYPE INDEX\n");
  CloseHandle(g_dev);
  return r;
}
