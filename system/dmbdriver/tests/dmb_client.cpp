// A program of the unit that uses DMB0: through the device host, as dmb and
// dmbwatch do from their own processes. Prints each failed check and exits
// 1; 0 when all hold.
//
//   dmb_client tables     I/O-control codes and read contexts
//   dmb_client notify     a direct tune's notice reaches this process's window
//   dmb_client opens N    the driver counts N open handles (this one included)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dmb_ioctl.h"
#include "dmb_records.h"

namespace {

// Checks add to this and carry on, so one run reports every failed check it reaches; each mode
// turns a nonzero count into exit code 1.
int g_failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "dmb_client: %s\n", what);
  g_failures++;
}

HANDLE Open() {
  return CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Runs the I/O-control rows, then the read contexts, then the write contexts on one handle. The
// refusals expected below need an idle driver: no scan running, no list file open and direct mode
// off.
int Tables(HANDLE h) {
  struct Row {
    const char* name;
    DWORD code;
    std::vector<DWORD> in;
    DWORD out_len;
    BOOL result;
  };
  // A Windows control code holds the method in bits 0-1, the function in bits 2-13, the access in
  // bits 14-15 and the device type above. Method and access bits are expected to make no
  // difference, while another device type is refused. Indexes step the code by 4: from 15 to 56 is
  // 41 * 4 = 0xA4, which takes 0x2040 to 0x20E4.
  const Row rows[] = {
      {"index 56", 0x800120E4u, {}, 0, FALSE},
      {"another device type", 0x80022040u, {}, 8, FALSE},
      {"status with method bits set", 0x80012040u | 3u, {}, 8, TRUE},
      {"status with access bits set", 0x80012040u | 0xC000u, {}, 8, TRUE},
      {"status into 4 bytes", DMB_IOCTL(15), {}, 4, FALSE},
      {"reserved code 3", DMB_IOCTL(3), {0}, 4, FALSE},
      {"scan status", DMB_IOCTL(36), {}, 8, TRUE},
      {"level into 4 bytes", DMB_IOCTL(37), {}, 4, TRUE},
      {"scan list made active outside a scan", DMB_IOCTL(7), {1}, 0, FALSE},
      {"edit list made active with no file open", DMB_IOCTL(7), {3}, 0, FALSE},
      {"last service of type 3", DMB_IOCTL(14), {3, 0}, 0, FALSE},
      {"name of a service the list lacks", DMB_IOCTL(24), {0, 5}, 17, FALSE},
      {"direct tune outside direct mode", DMB_IOCTL(46), {0, 3}, 0, FALSE},
      {"scan with window 0", DMB_IOCTL(33), {0}, 0, FALSE},
  };
  for (const Row& r : rows) {
    BYTE out[64] = {};
    DWORD ret = 0xDEAD;
    // An empty input list goes down as a null pointer with length 0, and an output length of 0 as
    // a null buffer.
    BOOL ok = DeviceIoControl(h, r.code, r.in.empty() ? nullptr : const_cast<DWORD*>(r.in.data()),
                              static_cast<DWORD>(r.in.size() * 4), r.out_len ? out : nullptr, r.out_len, &ret, nullptr);
    // Compared as integers, so a success has to be exactly TRUE (1); another nonzero value counts
    // as a failure.
    if (ok != r.result) fprintf(stderr, "dmb_client: %s: result %d\n", r.name, ok);
    g_failures += ok != r.result;
    // The driver never writes bytes-returned: the caller's value stays.
    Check(ret == 0xDEAD, r.name);
  }
  // The level and the scan words start at 0, so a call that leaves them untouched fails the checks
  // on bit 31 and on 21.
  DWORD level = 0, ret = 0;
  DeviceIoControl(h, DMB_IOCTL(37), nullptr, 0, &level, 4, &ret, nullptr);
  Check(level & 0x80000000u, "level without bit 31");
  DWORD scan[2] = {};
  DeviceIoControl(h, DMB_IOCTL(36), nullptr, 0, scan, 8, &ret, nullptr);
  Check(scan[1] == 21, "scan status count is not 21");

  // Read contexts: {type, offset, count} -> bytes read (-1: failure, 87).
  struct Ctx {
    const char* name;
    DWORD type, offset, count;
    long result;
  };
  // A read past the last row is cut short: chip registers end at row 76, so 64 from row 70 give 6
  // and from row 76 give 0. A fixed record is not cut: a buffer one byte too small (131 for 132)
  // reads 0 bytes and still succeeds. The empty DLS text queue is the one row where ReadFile
  // itself fails.
  const Ctx ctxs[] = {
      {"sys_info", 3, 0, 132, 132},
      {"sys_info into 131 bytes", 3, 0, 131, 0},
      {"chip registers from row 70", 1, 70, 64, 6},
      {"chip registers from row 76", 1, 76, 64, 0},
      {"video DAC from row 90", 14, 90, 8, 2},
      {"dmb_info of the database", 6, 0, 24, 24},
      {"ensemble record of 47 bytes", 8, 0, 47, 0},
      {"DLS queue state", 11, 0, 12, 1},
      {"DLS queue state at offset 1", 11, 1, 12, 0},
      {"DLS text of an empty queue", 0, 0, 64, -1},
      {"nothing to read", 2, 0, 4, 1},
      {"FCI information, not built", 12, 0, 4, 1},
  };
  for (const Ctx& c : ctxs) {
    BYTE buf[2300] = {};
    // The context number travels in the seek's move-method argument, where ordinary files know
    // only 0 to 2. After a refused seek the read is skipped, since its result would say nothing
    // about this row.
    if (SetFilePointer(h, static_cast<LONG>(c.offset), nullptr, c.type) == INVALID_SET_FILE_POINTER) {
      fprintf(stderr, "dmb_client: %s: seek failed\n", c.name);
      g_failures++;
      continue;
    }
    DWORD got = 0xDEAD;
    // Cleared first, so that an 87 left by an earlier call cannot pass for this read's error.
    SetLastError(0);
    BOOL ok = ReadFile(h, buf, c.count, &got, nullptr);
    long result = ok ? static_cast<long>(got) : -1;
    if (result != c.result || (!ok && GetLastError() != ERROR_INVALID_PARAMETER)) {
      fprintf(stderr, "dmb_client: %s: read %ld (error %u), want %ld\n", c.name, result, GetLastError(), c.result);
      g_failures++;
    }
  }
  // A seek past the 15 contexts and a read into no buffer: -1, error 87.
  SetLastError(0);
  Check(SetFilePointer(h, 0, nullptr, 15) == INVALID_SET_FILE_POINTER && GetLastError() == ERROR_INVALID_PARAMETER,
        "seek to context 15 did not fail with 87");
  // Context 3 with 132 bytes succeeded above, which leaves the null buffer as the reason for this
  // failure.
  SetFilePointer(h, 0, nullptr, 3);
  DWORD got = 0;
  SetLastError(0);
  Check(!ReadFile(h, nullptr, 132, &got, nullptr) && GetLastError() == ERROR_INVALID_PARAMETER,
        "read into no buffer did not fail with 87");
  // Write contexts.
  DWORD vdac[2] = {0x12, 0x34};
  // Both writes report success and differ in the count: 1 for context 13, although 8 bytes are
  // passed, and 0 for context 5.
  SetFilePointer(h, 0, nullptr, 13);
  Check(WriteFile(h, vdac, 8, &got, nullptr) && got == 1, "write context 13");
  SetFilePointer(h, 0, nullptr, 5);
  Check(WriteFile(h, vdac, 8, &got, nullptr) && got == 0, "write context 5");
  return g_failures ? 1 : 0;
}

// Stays 0 until Notify registers the message; Proc tests for that, so message number 0 is not
// taken for a notice.
UINT g_msg = 0;
std::vector<std::pair<DWORD, DWORD>> g_notices;

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (g_msg && m == g_msg) {
    g_notices.push_back({static_cast<DWORD>(wp), static_cast<DWORD>(lp)});
    return 0;
  }
  // The timer is the time limit: the quit message makes GetMessage return 0, the wait ends without
  // a notice, and the check after it fails.
  if (m == WM_TIMER) {
    PostQuitMessage(1);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

// The window has to exist before direct mode is entered, because its handle is the input of that
// call. The tune comes after, as it is refused outside direct mode.
int Notify(HANDLE h) {
  g_msg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  WNDCLASS wc = {};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = TEXT("DmbClient");
  RegisterClass(&wc);
  HWND w = CreateWindow(TEXT("DmbClient"), TEXT("dmb client"), 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // The driver takes the window handle as one 32-bit word.
  DWORD hwnd = static_cast<DWORD>(reinterpret_cast<uintptr_t>(w)), ret = 0;
  Check(DeviceIoControl(h, DMB_IOCTL(44), &hwnd, 4, nullptr, 0, &ret, nullptr), "direct mode refused");
  DWORD tune[2] = {0, 3};  // the first ensemble of the default air
  Check(DeviceIoControl(h, DMB_IOCTL(46), tune, 8, nullptr, 0, &ret, nullptr), "direct tune refused");
  SetTimer(w, 1, 10000, nullptr);
  MSG msg;
  while (g_notices.empty() && GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  // Exactly one notice is wanted, carrying the tune's own control code in wParam.
  Check(g_notices.size() == 1 && g_notices[0].first == DMB_IOCTL(46) && g_notices[0].second == 0,
        "no direct-tune notice with lParam 0");
  DWORD n = 0;
  DeviceIoControl(h, DMB_IOCTL(19), &n, 4, &n, 4, &ret, nullptr);  // services of ensemble 0 of the active list
  // Direct mode was entered with this window's handle, so it is left while the window still
  // exists.
  Check(DeviceIoControl(h, DMB_IOCTL(45), nullptr, 0, nullptr, 0, &ret, nullptr), "leaving direct mode refused");
  DestroyWindow(w);
  return g_failures ? 1 : 0;
}

// Reads the driver's control record through context 4, at its full size, and compares the open
// count with the wanted one.
int Opens(HANDLE h, DWORD want) {
  // Static storage starts zeroed, so after a failed read the count is 0, which cannot match a
  // wanted count of 1 or more.
  static DMB_CTRL_INFO ctrl;
  SetFilePointer(h, 0, nullptr, 4);
  DWORD got = 0;
  Check(ReadFile(h, &ctrl, sizeof(ctrl), &got, nullptr) && got == sizeof(ctrl), "ctrl_info read");
  if (ctrl.drv_cnt != want) fprintf(stderr, "dmb_client: %u open handles, want %u\n", ctrl.drv_cnt, want);
  g_failures += ctrl.drv_cnt != want;
  // Every process that registers the same text gets the same message number, and such numbers fit
  // in 16 bits.
  Check(ctrl.dmb_msg_id == (RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE")) & 0xFFFF),
        "the driver's message id differs from this process's");
  return g_failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HANDLE h = Open();
  if (h == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "dmb_client: cannot open DMB0: (error %u)\n", GetLastError());
    return 1;
  }
  // Stays 2 for an unknown mode, or for opens without its number. The device is opened first, so
  // if that fails the exit code is 1 whatever the mode.
  int r = 2;
  std::string mode = argv[1];
  if (mode == "tables") r = Tables(h);
  else if (mode == "notify") r = Notify(h);
  else if (mode == "opens" && argc == 3) r = Opens(h, static_cast<DWORD>(atoi(argv[2])));
  CloseHandle(h);
  return r;
}
