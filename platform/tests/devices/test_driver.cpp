// A stream driver for the tests ("TST"): its state is what the tests look
// at through the device host.
#include <devload.h>
#include <string.h>
#include <windows.h>

#include <atomic>

namespace {

struct Device {
  std::atomic<int> counter{0};
  std::atomic<int> opens{0};
};
struct Open {
  Device* dev;
  DWORD method = 0;
  LONG amount = 0;
};
std::atomic<int> g_deinits{0};
std::atomic<int> g_inside{0};  // calls of kIoctlHold not yet returned

// Sets the named event `name` if it exists.
void Signal(const WCHAR* name) {
  if (HANDLE e = OpenEvent(EVENT_ALL_ACCESS, FALSE, name)) {
    SetEvent(e);
    CloseHandle(e);
  }
}

}  // namespace

// I/O controls of the test driver.
constexpr DWORD kIoctlReverse = 0x1;    // out = in reversed; *returned = length
constexpr DWORD kIoctlFail = 0x2;       // FALSE with error 87
constexpr DWORD kIoctlSilent = 0x3;     // TRUE, writes neither out nor *returned
constexpr DWORD kIoctlIncrement = 0x4;  // out = ++counter (u32)
constexpr DWORD kIoctlDeinits = 0x5;    // out = Deinit calls so far
constexpr DWORD kIoctlAddOne = 0x6;     // each out byte += 1 (reads the out buffer)
constexpr DWORD kIoctlHold = 0x7;       // sets TST_HELD, returns once TST_RELEASE is set

extern "C" {

HU_EXPORT DWORD_PTR TST_Init(LPCWSTR, LPCVOID) { return reinterpret_cast<DWORD_PTR>(new Device); }

HU_EXPORT BOOL TST_Deinit(DWORD_PTR ctx) {
  g_deinits++;
  // Tests learn of it by a named event, as any process could; and of a
  // Deinit that frees the device under a call still using it.
  if (g_inside.load() > 0) Signal(TEXT("TST_DEINIT_UNDER_CALL"));
  Signal(TEXT("TST_DEINIT"));
  delete reinterpret_cast<Device*>(ctx);
  return TRUE;
}

HU_EXPORT DWORD_PTR TST_Open(DWORD_PTR ctx, DWORD, DWORD) {
  auto* d = reinterpret_cast<Device*>(ctx);
  d->opens++;
  return reinterpret_cast<DWORD_PTR>(new Open{d});
}

HU_EXPORT BOOL TST_Close(DWORD_PTR open) {
  auto* o = reinterpret_cast<Open*>(open);
  o->dev->opens--;
  delete o;
  return TRUE;
}

// Reads report the last seek: {u32 method, i32 amount}. After a seek with
// method 13 the answer counts records (1), as some drivers' reads do; the
// buffer is filled all the same.
HU_EXPORT DWORD TST_Read(DWORD_PTR open, LPVOID buf, DWORD n) {
  auto* o = reinterpret_cast<Open*>(open);
  if (n < 8) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(-1);
  }
  memcpy(buf, &o->method, 4);
  memcpy(static_cast<uint8_t*>(buf) + 4, &o->amount, 4);
  return o->method == 13 ? 1 : 8;
}

HU_EXPORT DWORD TST_Write(DWORD_PTR open, LPCVOID buf, DWORD n) {
  if (n == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  return n;
}

HU_EXPORT DWORD TST_Seek(DWORD_PTR open, LONG amount, DWORD method) {
  auto* o = reinterpret_cast<Open*>(open);
  if (method >= 15) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  o->method = method;
  o->amount = amount;
  return 1;
}

HU_EXPORT BOOL TST_IOControl(DWORD_PTR open, DWORD code, PBYTE in, DWORD in_len, PBYTE out, DWORD out_len,
                             PDWORD returned) {
  auto* o = reinterpret_cast<Open*>(open);
  switch (code) {
    case kIoctlReverse:
      if (!in || !out || out_len < in_len) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      for (DWORD i = 0; i < in_len; i++) out[i] = in[in_len - 1 - i];
      if (returned) *returned = in_len;
      return TRUE;
    case kIoctlFail:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    case kIoctlSilent:
      return TRUE;
    case kIoctlIncrement: {
      if (!out || out_len < 4) return FALSE;
      DWORD v = static_cast<DWORD>(++o->dev->counter);
      memcpy(out, &v, 4);
      return TRUE;
    }
    case kIoctlDeinits: {
      if (!out || out_len < 4) return FALSE;
      DWORD v = static_cast<DWORD>(g_deinits.load());
      memcpy(out, &v, 4);
      return TRUE;
    }
    case kIoctlAddOne:
      for (DWORD i = 0; i < out_len; i++) out[i]++;
      return TRUE;
    case kIoctlHold: {
      g_inside++;
      HANDLE release = CreateEvent(NULL, TRUE, FALSE, TEXT("TST_RELEASE"));
      Signal(TEXT("TST_HELD"));
      WaitForSingleObject(release, INFINITE);
      CloseHandle(release);
      o->dev->counter++;  // the device is still there
      g_inside--;
      return TRUE;
    }
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
  }
}

}  // extern "C"
