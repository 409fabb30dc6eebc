/*
 * Wraps the DMB stream driver behind one device handle. Commands and small queries go through Io
 * as control codes, while larger records are reached by Seek, which picks a context and an index,
 * followed by a read or write. LoadDevice registers the driver and OpenDevice opens it; the other
 * calls need that open handle. The tuning verdicts are built on Get_Rx_Level and keep running fail
 * and good counts, one pair per receiver, with Set_State_Flag choosing the pair and the status
 * bits in use.
 */
#include "Dmb_ictrl.h"

#include <devload.h>

// Selecting a receiver here gives fail_ref, ok_ref and the masks valid values before the first
// test; Set_State_Flag leaves them as they were when it refuses a value.
CDmb_ictrl::CDmb_ictrl() { Set_State_Flag(DMB_ARCH_DMB); }

CDmb_ictrl::~CDmb_ictrl() {
  // The file handle goes first, since it refers to the driver that the next step removes.
  if (hDevice != INVALID_HANDLE_VALUE) CloseHandle(hDevice);
  if (hRegistered) DeregisterDevice(hRegistered);
}

// --- device ------------------------------------------------------------------

DWORD CDmb_ictrl::LoadDevice() {
  DWORD a = GetFileAttributes(DMB_APPLS_FOLDER);
  // The channel list files live in this folder, so it is created before the driver starts.
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) CreateDirectory(DMB_APPLS_FOLDER, nullptr);
  // Prefix "DMB" and index 0 together form the name "DMB0:" that OpenDevice opens, so the two must
  // change together.
  hRegistered = RegisterDevice(TEXT("DMB"), 0, DMB_DRIVER_DLL, 1);
  if (!hRegistered) {
    RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::LoadDevice : err_val = %d\r\n"), GetLastError()));
    return 1;
  }
  return 0;
}

DWORD CDmb_ictrl::UnLoadDevice() {
  if (!hRegistered) {
    RETAILMSG(1, (TEXT("CDmb_ictrl::UnLoadDevice - NULL handle\r\n")));
    return 1;
  }
  // A failed removal keeps hRegistered, so the call can be repeated and the destructor tries
  // again.
  if (!DeregisterDevice(hRegistered)) {
    RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::UnLoadDevice - unload device failed\r\n")));
    return 1;
  }
  CloseHandle(hRegistered);
  hRegistered = nullptr;
  return 0;
}

// Returns 0 on success and 1 on failure. The error code is written only on failure, and err may be
// null.
DWORD CDmb_ictrl::OpenDevice(DWORD* err) {
  hDevice = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  if (hDevice == INVALID_HANDLE_VALUE) {
    if (err) *err = GetLastError();
    return 1;
  }
  return 0;
}

void CDmb_ictrl::CloseDevice() {
  if (hDevice != INVALID_HANDLE_VALUE) CloseHandle(hDevice);
  // Resetting the handle makes a second close harmless and lets the destructor skip it.
  hDevice = INVALID_HANDLE_VALUE;
}

// Removes the driver by way of the open file handle, so it does not depend on hRegistered and also
// works when the driver was loaded by someone else.
void CDmb_ictrl::Driver_Kill() {
  if (hDevice == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("CDmb_ictrl::Driver_Kill - INVALID_HANDLE_VALUE\r\n")));
    return;
  }
  DEVMGR_DEVICE_INFORMATION di = {};
  di.dwSize = sizeof(di);
  if (!GetDeviceInformationByFileHandle(hDevice, &di)) {
    RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::Driver_Kill - GetDeviceInformationByFileHandle fail\r\n")));
    return;
  }
  // The device manager's handle was fetched above because that query needs hDevice open; only then
  // can the file be closed, ahead of the driver's removal.
  CloseDevice();
  if (!DeactivateDevice(di.hDevice)) {
    RETAILMSG(1, (TEXT("Info -> CDmb_ictrl::Driver_Kill - DeactivateDevice fail, DeregisterDevice retry !!\r\n")));
    // DeactivateDevice is for drivers started through ActivateDevice, so one loaded with
    // RegisterDevice may need this second way.
    if (!DeregisterDevice(di.hDevice)) {
      RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::Driver_Kill - DeregisterDevice fail\r\n")));
    } else {
      RETAILMSG(1, (TEXT("Driver Kill Success\r\n")));
    }
  }
}

// --- common paths ----------------------------------------------------------------

bool CDmb_ictrl::Io(LPCWSTR name, DWORD code, const void* in, DWORD in_len, void* out, DWORD out_len) {
  // The byte count in ret is not passed on, so a short answer also counts as success. A caller
  // that must notice one has to prefill its buffer, as GetEx_Last_Service2 does with -1.
  DWORD ret = 0;
  if (DeviceIoControl(hDevice, code, const_cast<void*>(in), in_len, out, out_len, &ret, nullptr)) return true;
  RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::%s : err_val = %d\r\n"), name, GetLastError()));
  return false;
}

// Uses SetFilePointer as a selector: the move method carries the context and the distance carries
// the index. The choice stays with the shared handle, so no other Seek may come between this call
// and its transfer.
bool CDmb_ictrl::Seek(DWORD context, DWORD index) {
  return SetFilePointer(hDevice, static_cast<LONG>(index), nullptr, context) != INVALID_SET_FILE_POINTER;
}

// Returns the bytes read, and 0 for a failed seek or read alike. With zero false the buffer is not
// cleared, so a caller that shows it after a failure must clear it beforehand.
DWORD CDmb_ictrl::Read(DWORD context, DWORD index, void* buf, DWORD len, bool zero) {
  if (zero && buf) memset(buf, 0, len);
  if (!Seek(context, index)) return 0;
  DWORD got = 0;
  if (!ReadFile(hDevice, buf, len, &got, nullptr)) return 0;
  return got;
}

// Walks back from the end, skipping zero bytes and turning spaces into zeros until another
// character stops it. "KBS", two spaces and two zeros with len 7 become plain "KBS"; an all-blank
// label becomes empty.
void Trim_Trailing_Spaces(BYTE* label, DWORD len) {
  for (DWORD i = len; i > 0; i--) {
    if (label[i - 1] == 0) continue;
    if (label[i - 1] != ' ') return;
    label[i - 1] = 0;
  }
}

DWORD CDmb_ictrl::Name(LPCWSTR method, DWORD code, const void* in, DWORD in_len, LPWSTR text, DWORD chars,
                       bool trim) {
  // The driver is offered 17 of these 20 zeroed bytes, so the label stays terminated even when all
  // 17 hold text.
  BYTE label[20] = {};
  if (!Io(method, code, in, in_len, label, 17)) return 1;
  label[19] = 0;
  if (trim) Trim_Trailing_Spaces(label, 19);
  // Without room for text the call still reports success, as the driver did answer.
  if (!text || !chars) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(label), -1, text, static_cast<int>(chars));
  // The conversion returns 0 when the text and its terminator do not fit in chars, so a label that
  // is too long comes out empty, not cut.
  if (n <= 0) text[0] = 0;
  text[chars - 1] = 0;
  return 0;
}

// Turns a bare list name into a full path for the driver: "list1" becomes the folder followed by
// "list1.dmb". The length is sent in bytes with the terminator, so a path of 20 characters goes
// out as 42.
DWORD CDmb_ictrl::ListPath(LPCWSTR method, DWORD code, LPCWSTR name) {
  WCHAR path[MAX_PATH];
  if (_snwprintf(path, ARRAYSIZE(path), TEXT("%s%s.dmb"), DMB_APPLS_FOLDER, name) < 0) return 1;
  // The driver takes the path within the length it is given.
  DWORD bytes = static_cast<DWORD>((wcslen(path) + 1) * sizeof(WCHAR));
  return Io(method, code, path, bytes, nullptr, 0) ? 0 : 1;
}

// --- status tests ---------------------------------------------------------------

DWORD CDmb_ictrl::Get_Status(DWORD* buf, DWORD len) {
  // Clearing first means a test made after a failed call sees no bits set.
  if (buf) memset(buf, 0, len);
  if (!Io(TEXT("Get_Status"), DMB_IOCTL(15), nullptr, 0, buf, len)) return 1;
  // Only a successful read updates this copy, so it keeps the last known flags. Get_Rx_Level
  // refreshes it too, from its second word.
  if (buf && len >= 4) last_sys_flag = buf[0];
  return 0;
}

// The two receivers use the same four bits, with TPEG's shifted up by four: service is 0x8 for DMB
// and 0x80 for TPEG. Those shifted bits are the 0x10 and 0x80 that CTpeg_Mon waits for. The
// selection is shared by the whole object, so the tests that depend on it set it again on entry.
void CDmb_ictrl::Set_State_Flag(DWORD a) {
  if (a > 1) {
    RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::Set_State_Flag - type value : %d\r\n"), a));
    return;
  }
  arch = a;
  DWORD shift = a == DMB_ARCH_TPEG ? 4 : 0;
  mask_boot = 0x1u << shift;
  mask_tuning = 0x2u << shift;
  mask_locked = 0x4u << shift;
  mask_service = 0x8u << shift;
  // Separate counters keep polling one receiver from disturbing the other's verdict.
  fail_ref = a == DMB_ARCH_TPEG ? &tpeg_fail : &dmb_fail;
  ok_ref = a == DMB_ARCH_TPEG ? &tpeg_ok : &dmb_ok;
}

// Returns TRUE while the boot bit is clear. A failed read leaves st zeroed and therefore answers
// TRUE as well; the service and tune tests behave the same way.
BOOL CDmb_ictrl::Check_Boot_State(DWORD a) {
  Set_State_Flag(a);
  DWORD st[2];
  Get_Status(st, sizeof(st));
  return !(st[0] & mask_boot);
}

BOOL CDmb_ictrl::Check_Service_State(DWORD a) {
  Set_State_Flag(a);
  DWORD st[2];
  Get_Status(st, sizeof(st));
  return !(st[0] & mask_service);
}

BOOL CDmb_ictrl::Check_Tune_State(DWORD a) {
  Set_State_Flag(a);
  DWORD st[2];
  Get_Status(st, sizeof(st));
  // TRUE needs both bits clear: neither tuning nor running a service.
  return !(st[0] & (mask_tuning | mask_service));
}

BOOL CDmb_ictrl::Check_Dual_Chip() {
  DWORD st[2];
  // A failed read says nothing about a second chip.
  if (Get_Status(st, sizeof(st))) return FALSE;
  return !(st[0] & DMB_SF_DETECTED);
}

BOOL CDmb_ictrl::Check_Emergency() {
  DWORD st[2];
  Get_Status(st, sizeof(st));
  return (st[0] & DMB_SF_EMERGENCY) != 0;
}

BOOL CDmb_ictrl::Check_Tpeg_Unzip() {
  DWORD st[2];
  Get_Status(st, sizeof(st));
  return (st[0] & 0x40000u) != 0;
}

// --- verdicts ----------------------------------------------------------------------

DWORD CDmb_ictrl::Count(DWORD* fail, DWORD* ok, DWORD ok_max, DWORD fail_max) {
  // The good limit is tested first, so it wins if both are reached. Good and bad readings need not
  // be consecutive, because neither clears the other; both go back to zero with a final verdict,
  // so the next round starts afresh.
  if (*ok >= ok_max) {
    *fail = *ok = 0;
    return DMB_TUNE_OK;
  }
  if (*fail < fail_max) return DMB_TUNE_WAIT;
  *fail = *ok = 0;
  return DMB_TUNE_FAIL;
}

// Judges one reading per call and expects to be polled until it returns something other than
// DMB_TUNE_WAIT. The order of the tests matters: emergency and scan come before anything is
// counted, and the level is looked at only once service and lock are both present.
DWORD CDmb_ictrl::Verdict(DWORD a, DWORD ok_max, DWORD fail_max, bool level_test) {
  Set_State_Flag(a);
  DWORD lv[2];
  // A level read that fails leaves the record zeroed: nothing is known,
  // nothing is counted.
  if (Get_Rx_Level(a, lv, sizeof(lv))) return DMB_TUNE_WAIT;
  DWORD level = lv[0], flags = lv[1];
  DWORD* fail = fail_ref;
  DWORD* ok = ok_ref;
  // An emergency ends the round at once and drops the counts gathered so far.
  if (flags & DMB_SF_EMERGENCY) {
    *fail = *ok = 0;
    return DMB_TUNE_EMERGENCY;
  }
  if (flags & DMB_SF_SCAN) return DMB_TUNE_WAIT;
  // Tuning in progress counts as a bad reading, so a tuner that never settles ends in
  // DMB_TUNE_FAIL after fail_max of them.
  if (flags & mask_tuning) {
    ++*fail;
    return Count(fail, ok, ok_max, fail_max);
  }
  if (!(flags & mask_service)) {
    ++*fail;
    // A missing service gets four times the patience: with fail_max 5 and no earlier failures,
    // readings 1 to 20 answer wait and the 21st fails.
    if (*fail <= 4 * fail_max) return DMB_TUNE_WAIT;
    if (level_test) {
      RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::Check_Tuning_State(%d) - sys_flag : 0x%x, fail_max = %d\r\n"), a, flags,
                    4 * fail_max));
    } else {
      RETAILMSG(1, (TEXT("Err -> CDmb_ictrl::Check_Tuning_State_Moniter(%d) - sys_flag : 0x%x\r\n"), a, flags));
    }
    *fail = *ok = 0;
    return DMB_TUNE_FAIL;
  }
  if (!(flags & mask_locked)) {
    ++*fail;
    return Count(fail, ok, ok_max, fail_max);
  }
  bool good = true;
  // The top bit of the level selects one of two scales. When set, the remaining bits must be at
  // most 1030, so 0x80000400 (1024) passes; when clear, larger is better and 69 is just too low.
  if (level_test) good = (level & 0x80000000u) ? (level & 0x7FFFFFFFu) <= 1030 : level >= 70;
  if (good) ++*ok;
  else ++*fail;
  return Count(fail, ok, ok_max, fail_max);
}

DWORD CDmb_ictrl::Check_Tuning_State(DWORD a, DWORD ok_max, DWORD fail_max) {
  return Verdict(a, ok_max, fail_max, true);
}

// Leaves the level out of the verdict: a reading with service and lock counts as good however weak
// it is.
DWORD CDmb_ictrl::Check_Tuning_State_Moniter(DWORD a, DWORD ok_max, DWORD fail_max) {
  return Verdict(a, ok_max, fail_max, false);
}

DWORD CDmb_ictrl::Get_Rx_Level_Bar(DWORD a) {
  DWORD lv[3];
  if (Get_Rx_Level(a, lv, sizeof(lv))) return 0;
  DWORD level = lv[0];
  // Same two scales as in Verdict, turned into 0 to 4 bars. 0x80000258 is 600 on the scale where
  // less is better and gives 3 bars; a plain 200 also gives 3, as 4 needs more than 200.
  if (level & 0x80000000u) {
    DWORD v = level & 0x7FFFFFFFu;
    return v < 500 ? 4 : v < 700 ? 3 : v < 800 ? 2 : v < 900 ? 1 : 0;
  }
  return level > 200 ? 4 : level > 160 ? 3 : level > 120 ? 2 : level > 90 ? 1 : 0;
}

// --- I/O controls -------------------------------------------------------------------

#define IO01(name, code, in, in_len, out, out_len) (Io(TEXT(name), code, in, in_len, out, out_len) ? 0u : 1u)
// The two macros answer in opposite senses: IO01 gives 0 for success, IORESULT gives TRUE. Check
// which one a method uses before testing its result.
#define IORESULT(name, code, in, in_len) (Io(TEXT(name), code, in, in_len, nullptr, 0) ? TRUE : FALSE)

DWORD CDmb_ictrl::Reset_Ctrl(DWORD value) { return IO01("Reset_Ctrl", DMB_IOCTL(0), &value, 4, nullptr, 0); }

DWORD CDmb_ictrl::Restart_Dmb(LPCWSTR path, DWORD len) {
  // A null path sends no input at all, whatever len says; otherwise len is the size in bytes.
  return IO01("Restart_Dmb", DMB_IOCTL(1), path, path ? len : 0, nullptr, 0);
}

DWORD CDmb_ictrl::Restart_Tpeg(LPCWSTR path, DWORD len) {
  return IO01("Restart_Tpeg", DMB_IOCTL(2), path, path ? len : 0, nullptr, 0);
}

DWORD CDmb_ictrl::Set_Hwnd(HWND hwnd) {
  // The driver takes the window handle as a 32-bit value, so it is narrowed before sending.
  DWORD h = static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd));
  return IO01("Set_Hwnd", DMB_IOCTL(5), &h, 4, nullptr, 0);
}

DWORD CDmb_ictrl::Get_Last_Service_Type(DWORD* type) {
  return IO01("Get_Last_Service_Type", DMB_IOCTL(20), nullptr, 0, type, 4);
}

DWORD CDmb_ictrl::Get_Last_Service_Idx(DWORD type, DWORD* idx) {
  return IO01("Get_Last_Service_Idx", DMB_IOCTL(21), &type, 4, idx, 4);
}

// Both overloads send the same control code and differ only in asking for two or three words. The
// outputs are written only on success.
DWORD CDmb_ictrl::Get_Last_Service(DWORD* type, DWORD* idx) {
  DWORD v[2] = {};
  if (!Io(TEXT("Get_Last_Service"), DMB_IOCTL(22), nullptr, 0, v, sizeof(v))) return 1;
  *type = v[0];
  *idx = v[1];
  return 0;
}

DWORD CDmb_ictrl::Get_Last_Service(DWORD* type, DWORD* idx, DWORD* count) {
  DWORD v[3] = {};
  if (!Io(TEXT("Get_Last_Service"), DMB_IOCTL(22), nullptr, 0, v, sizeof(v))) return 1;
  *type = v[0];
  *idx = v[1];
  *count = v[2];
  return 0;
}

DWORD CDmb_ictrl::GetEx_Last_Service(DWORD* type, DWORD* svc, DWORD* esb) {
  DWORD v[3] = {};
  if (!Io(TEXT("GetEx_Last_Service"), DMB_IOCTL(23), nullptr, 0, v, sizeof(v))) return 1;
  *type = v[0];
  *svc = v[1];
  *esb = v[2];
  return 0;
}

DWORD CDmb_ictrl::GetEx_Last_Service2(DWORD* a, DWORD* b, DWORD* c) {
  // This driver answers without data: what it leaves untouched reads -1.
  DWORD v[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  if (!Io(TEXT("GetEx_Last_Service2"), DMB_IOCTL(50), nullptr, 0, v, sizeof(v))) return 1;
  *a = v[0];
  *b = v[1];
  *c = v[2];
  return 0;
}

DWORD CDmb_ictrl::Get_Ensemble_Number(DWORD* n) {
  return IO01("Get_Ensemble_Number", DMB_IOCTL(18), nullptr, 0, n, 4);
}

DWORD CDmb_ictrl::GetEx_Service_Number(DWORD esb, DWORD* n) {
  // Failure sets the count to zero, so a loop over the services simply does not run.
  if (Io(TEXT("GetEx_Service_Number"), DMB_IOCTL(19), &esb, 4, n, 4)) return 0;
  *n = 0;
  return 1;
}

DWORD CDmb_ictrl::Get_Service_Number(DWORD type, DWORD* n) {
  if (Io(TEXT("Get_Service_Number"), DMB_IOCTL(17), &type, 4, n, 4)) return 0;
  *n = 0;
  return 1;
}

DWORD CDmb_ictrl::GetEx_Ensemble_Name(DWORD esb, LPWSTR text, DWORD chars) {
  return Name(TEXT("GetEx_Ensemble_Name"), DMB_IOCTL(27), &esb, 4, text, chars, true);
}

DWORD CDmb_ictrl::Get_Service_Name(DWORD type, DWORD idx, LPWSTR text, DWORD chars) {
  DWORD in[2] = {type, idx};
  return Name(TEXT("Get_Service_Name"), DMB_IOCTL(24), in, 8, text, chars, true);
}

DWORD CDmb_ictrl::GetEx_Service_Name(DWORD esb, DWORD svc, LPWSTR text, DWORD chars) {
  DWORD in[2] = {esb, svc};
  return Name(TEXT("GetEx_Service_Name"), DMB_IOCTL(25), in, 8, text, chars, true);
}

DWORD CDmb_ictrl::Get_CurFreq_Index(DWORD* a, DWORD* b) {
  DWORD v[2] = {};
  if (!Io(TEXT("Get_CurFreq_Index"), DMB_IOCTL(28), nullptr, 0, v, sizeof(v))) return 1;
  *a = v[0];
  *b = v[1];
  return 0;
}

DWORD CDmb_ictrl::Scan_Start(HWND hwnd) {
  DWORD h = static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd));
  return IO01("Scan_Start", DMB_IOCTL(33), &h, 4, nullptr, 0);
}

DWORD CDmb_ictrl::Scan_Stop() { return IO01("Scan_Stop", DMB_IOCTL(34), nullptr, 0, nullptr, 0); }
DWORD CDmb_ictrl::Scan_Cancel() { return IO01("Scan_Cancel", DMB_IOCTL(35), nullptr, 0, nullptr, 0); }

DWORD CDmb_ictrl::Get_Scan_Status(DWORD* buf, DWORD len) {
  return IO01("Get_Scan_Status", DMB_IOCTL(36), nullptr, 0, buf, len);
}

DWORD CDmb_ictrl::Select_Service(DWORD type, DWORD idx) {
  // Counts from the previous service would otherwise weigh on the first verdict for the new one.
  dmb_fail = dmb_ok = 0;
  DWORD in[2] = {type, idx};
  return IO01("Select_Service", DMB_IOCTL(29), in, 8, nullptr, 0);
}

DWORD CDmb_ictrl::Disable_Service() {
  dmb_fail = dmb_ok = 0;
  return IO01("Disable_Service", DMB_IOCTL(30), nullptr, 0, nullptr, 0);
}

DWORD CDmb_ictrl::Delete_Service(DWORD type, DWORD idx) {
  DWORD in[2] = {type, idx};
  return IO01("Delete_Service", DMB_IOCTL(31), in, 8, nullptr, 0);
}

DWORD CDmb_ictrl::Channel_Retuning() { return IO01("Channel_Retuning", DMB_IOCTL(32), nullptr, 0, nullptr, 0); }

DWORD CDmb_ictrl::Get_Rx_Level(DWORD a, DWORD* buf, DWORD len) {
  if (buf) memset(buf, 0, len);
  if (!Io(TEXT("Get_Rx_Level"), DMB_IOCTL(37), &a, 4, buf, len)) return 1;
  // The flags are the second word, so a shorter buffer must not be read here.
  if (buf && len >= 8) last_sys_flag = buf[1];
  return 0;
}

DWORD CDmb_ictrl::GetEx_Rf_Level(DWORD a, DWORD* buf, DWORD len) {
  if (buf) memset(buf, 0, len);
  return IO01("GetEx_Rf_Level", DMB_IOCTL(38), &a, 4, buf, len);
}

DWORD CDmb_ictrl::Get_DB_File(LPWSTR path, DWORD bytes) {
  if (path && bytes) memset(path, 0, bytes);
  DWORD r = IO01("Get_DB_File", DMB_IOCTL(8), nullptr, 0, path, bytes);
  // The size is in bytes, so 520 bytes put the forced terminator at index 259. This ends the path
  // even if the driver filled the buffer.
  if (path && bytes >= sizeof(WCHAR)) path[bytes / sizeof(WCHAR) - 1] = 0;
  return r;
}

DWORD CDmb_ictrl::Set_DB_File(LPCWSTR name) { return ListPath(TEXT("Set_DB_File"), DMB_IOCTL(9), name); }
DWORD CDmb_ictrl::New_DB_File(LPCWSTR name) { return ListPath(TEXT("New_DB_File"), DMB_IOCTL(10), name); }
DWORD CDmb_ictrl::Open_DB_File(LPCWSTR name) { return ListPath(TEXT("Open_DB_File"), DMB_IOCTL(11), name); }
DWORD CDmb_ictrl::Write_DB_File(LPCWSTR name) { return ListPath(TEXT("Write_DB_File"), DMB_IOCTL(13), name); }
DWORD CDmb_ictrl::Close_DB_File() { return IO01("Close_DB_File", DMB_IOCTL(12), nullptr, 0, nullptr, 0); }

DWORD CDmb_ictrl::Delete_DB_File(LPCWSTR name) {
  WCHAR path[MAX_PATH];
  if (_snwprintf(path, ARRAYSIZE(path), TEXT("%s%s.dmb"), DMB_APPLS_FOLDER, name) < 0) return 1;
  if (DeleteFile(path)) return 0;
  // Saved at once, since the log call may change the thread's last error.
  DWORD err = GetLastError();
  RETAILMSG(1, (TEXT("Err -> Delete_DB_File - path : %s, err = %d\r\n"), path, err));
  SetLastError(err);  // the caller tells a file already gone from one that stays
  return 1;
}

// The list's bare name: what follows the path's last folder, less ".dmb".
DWORD CDmb_ictrl::Get_DB_Name(LPWSTR name, DWORD chars) {
  WCHAR path[260] = {};
  if (!name || !chars) return 1;
  name[0] = 0;
  if (Get_DB_File(path, sizeof(path))) return 1;
  LPCWSTR base = path;
  for (LPCWSTR p = path; *p; p++) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  size_t n = wcslen(base);
  // The suffix is matched without regard to case, so "abc.dmb" and "abc.DMB" both give "abc".
  if (n >= 4 && !_wcsicmp(base + n - 4, TEXT(".dmb"))) n -= 4;
  // A name too long for the buffer is cut to leave room for the terminator: with chars 3, "abc"
  // becomes "ab".
  if (n >= chars) n = chars - 1;
  memcpy(name, base, n * sizeof(WCHAR));
  name[n] = 0;
  return 0;
}

DWORD CDmb_ictrl::Write_Last_Service(DWORD type, DWORD idx) {
  DWORD in[2] = {type, idx};
  return IO01("Write_Last_Service", DMB_IOCTL(14), in, 8, nullptr, 0);
}

DWORD CDmb_ictrl::Get_Date_Time_Info(BYTE out[8]) {
  return IO01("Get_Date_Time_Info", DMB_IOCTL(39), nullptr, 0, out, 8);
}

BOOL CDmb_ictrl::Mute_Ctrl(DWORD a, DWORD on) {
  DWORD in[2] = {a, on};
  return IORESULT("Mute_Ctrl", DMB_IOCTL(40), in, 8);
}

// Not a shorthand for the overload above: it has its own control code and sends only the switch.
BOOL CDmb_ictrl::Mute_Ctrl(DWORD on) { return IORESULT("Mute_Ctrl", DMB_IOCTL(41), &on, 4); }

BOOL CDmb_ictrl::Tpeg_Ctrl(DWORD on, HWND hwnd) {
  DWORD in[2] = {on, static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd))};
  return IORESULT("Tpeg_Ctrl", DMB_IOCTL(52), in, 8);
}

// CTpeg_Mon passes 2 with its window to start and 0 with null to stop.
BOOL CDmb_ictrl::Tpeg_Moniter_Ctrl(DWORD on, HWND hwnd) {
  DWORD in[2] = {on, static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd))};
  return IORESULT("Tpeg_Moniter_Ctrl", DMB_IOCTL(53), in, 8);
}

BOOL CDmb_ictrl::DirDMB_Enable(HWND hwnd) {
  DWORD h = static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd));
  return IORESULT("DirDMB_Enable", DMB_IOCTL(44), &h, 4);
}

BOOL CDmb_ictrl::DirDMB_Tune(DWORD a, DWORD index) {
  DWORD in[2] = {a, index};
  return IORESULT("DirDMB_Tune", DMB_IOCTL(46), in, 8);
}

BOOL CDmb_ictrl::DirDMB_Select_Service(DWORD a, DWORD index) {
  DWORD in[2] = {a, index};
  return IORESULT("DirDMB_Select_Service", DMB_IOCTL(47), in, 8);
}

BOOL CDmb_ictrl::DirDMB_Disable_Service(DWORD a) { return IORESULT("DirDMB_Disable_Service", DMB_IOCTL(48), &a, 4); }
BOOL CDmb_ictrl::DirDMB_Disable() { return IORESULT("DirDMB_Disable", DMB_IOCTL(45), nullptr, 0); }

DWORD CDmb_ictrl::Get_Tpeg_Info(DWORD* index, DWORD* count) {
  DWORD v[2] = {};
  // On failure index and count keep the caller's values, so CTpeg_Mon, which starts from zero,
  // lists nothing.
  if (!Io(TEXT("Get_Tpeg_Info"), DMB_IOCTL(49), nullptr, 0, v, sizeof(v))) return 1;
  *index = v[0];
  *count = v[1];
  return 0;
}

DWORD CDmb_ictrl::Get_Tpeg_Name(DWORD index, LPWSTR text, DWORD chars) {
  // Trailing spaces are kept here, unlike in the ensemble and service names.
  return Name(TEXT("Get_Tpeg_Name"), DMB_IOCTL(51), &index, 4, text, chars, false);
}

DWORD CDmb_ictrl::Tpeg_Select_Service(DWORD index, HWND hwnd) {
  DWORD in[2] = {index, static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd))};
  return IO01("Tpeg_Select_Service", DMB_IOCTL(54), in, 8, nullptr, 0);
}

DWORD CDmb_ictrl::Get_Dls_Length(DWORD* n) { return IO01("Get_Dls_Length", DMB_IOCTL(42), nullptr, 0, n, 4); }

BOOL CDmb_ictrl::VideoDac_ReConfig() { return IORESULT("VideoDac_ReConfig", DMB_IOCTL(55), nullptr, 0); }

// --- contexts ---------------------------------------------------------------------

DWORD CDmb_ictrl::Read_Dls_Text(DWORD index, BYTE* buf, DWORD len) {
  // Returns 0 for success, not a byte count as Read does. The length read is dropped, so the
  // cleared buffer is what marks the end of a shorter text.
  if (buf) memset(buf, 0, len);
  if (!Seek(0, index)) return 1;
  DWORD got = 0;
  return ReadFile(hDevice, buf, len, &got, nullptr) ? 0 : 1;
}

DWORD CDmb_ictrl::Read_Register_Table(DWORD which, DWORD index, BYTE* buf, DWORD len) {
  return Read(which == 0 ? 1 : 2, index, buf, len, true);
}

DWORD CDmb_ictrl::Read_Context(DWORD context, BYTE* buf, DWORD len) { return Read(context, 0, buf, len, false); }

// Reads the ensemble and its services under the same index, from contexts 8 and 9. When services
// are requested, the result is the byte count of that second read only; a failed ensemble read
// shows just as a zeroed esb.
DWORD CDmb_ictrl::Read_Ensemble(DWORD index, ENSEMBLE_INFO* esb, SERVICE_INFO* svc, DWORD count) {
  if (esb) memset(esb, 0, sizeof(*esb));
  if (svc) memset(svc, 0, count * sizeof(SERVICE_INFO));
  DWORD r = Read(8, index, esb, sizeof(*esb), false);
  if (svc && count) r = Read(9, index, svc, count * sizeof(SERVICE_INFO), false);
  return r;
}

DWORD CDmb_ictrl::Read_Tpeg_Data(DWORD index, BYTE* buf, DWORD len) { return Read(10, index, buf, len, false); }

void CDmb_ictrl::Read_Queue_Info(DWORD* rd, DWORD* wr, DWORD* n) {
  DWORD v[3] = {};
  // The result is not checked because v starts at zero: after a failure the caller gets three
  // zeros.
  Read(11, 1, v, sizeof(v), false);
  *rd = v[0];
  *wr = v[1];
  *n = v[2];
}

DWORD CDmb_ictrl::Read_VDac(DWORD index, BYTE* buf, DWORD len) { return Read(14, index, buf, len, false); }

// Uses the same context and index as Read_VDac. Returns the bytes written, with 0 for a failed
// seek or write.
DWORD CDmb_ictrl::Write_VDac(DWORD index, const BYTE* buf, DWORD len) {
  if (!Seek(14, index)) return 0;
  DWORD put = 0;
  return WriteFile(hDevice, buf, len, &put, nullptr) ? put : 0;
}
