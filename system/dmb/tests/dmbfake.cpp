#include "dmbfake.h"

#include <devload.h>
#include <string.h>

#include "dmb_ioctl.h"

namespace {

DmbFakeScript& Script() {
  static DmbFakeScript* s = new DmbFakeScript;
  return *s;
}

BOOL Label(const std::string& text, BYTE* out, DWORD out_len) {
  if (!out || !out_len) return FALSE;
  BYTE label[17];
  memset(label, ' ', 16);
  memcpy(label, text.data(), text.size() < 16 ? text.size() : 16);
  label[16] = 0;
  memcpy(out, label, out_len < 17 ? out_len : 17);
  return TRUE;
}

}  // namespace

extern "C" {

DmbFakeScript* DmbFakeControl() { return &Script(); }

BOOL DmbFakeNotify(DWORD code, DWORD lparam) {
  DWORD hwnd;
  {
    std::lock_guard<std::mutex> g(Script().lock);
    hwnd = Script().hwnd;
  }
  if (!hwnd) return FALSE;
  UINT msg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  return PostMessage(reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)), msg, code, lparam);
}

// A driver loaded again starts on a healthy chip.
HU_EXPORT DWORD_PTR DMB_Init(LPCWSTR, LPCVOID) {
  std::lock_guard<std::mutex> g(Script().lock);
  Script().inits++;
  Script().sys_flag &= ~0x80000000u;
  return 1;
}
HU_EXPORT BOOL DMB_Deinit(DWORD_PTR) { return TRUE; }

// An open context: the context the last seek chose.
struct FakeOpen {
  DWORD type = 0, offset = 0;
};

HU_EXPORT DWORD_PTR DMB_Open(DWORD_PTR, DWORD, DWORD) {
  std::lock_guard<std::mutex> g(Script().lock);
  Script().opens++;
  if (Script().open_error) {
    SetLastError(Script().open_error);
    return 0;
  }
  return reinterpret_cast<DWORD_PTR>(new FakeOpen);
}

HU_EXPORT BOOL DMB_Close(DWORD_PTR open) {
  delete reinterpret_cast<FakeOpen*>(open);
  return TRUE;
}

HU_EXPORT BOOL DMB_IOControl(DWORD_PTR, DWORD code, PBYTE in, DWORD in_len, PBYTE out, DWORD out_len, PDWORD) {
  DmbFakeScript& s = Script();
  std::lock_guard<std::mutex> g(s.lock);
  s.calls.push_back({code, in ? std::vector<BYTE>(in, in + in_len) : std::vector<BYTE>{}, in_len, out_len});
  auto word = [&](DWORD i) {
    DWORD v = 0;
    if (in && in_len >= 4 * (i + 1)) memcpy(&v, in + 4 * i, 4);
    return v;
  };
  auto put = [&](const DWORD* v, DWORD n) {
    if (!out) return FALSE;
    memcpy(out, v, out_len < 4 * n ? out_len : 4 * n);
    return TRUE;
  };
  auto it = s.results.find(code);
  if (it != s.results.end() && !it->second) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // A scripted reply stands before the fake's own model of the driver.
  auto r = s.replies.find({code, word(0)});
  if (r != s.replies.end() && !r->second.empty()) {
    std::vector<BYTE> v = r->second.front();
    if (r->second.size() > 1) r->second.pop_front();
    if (out) memcpy(out, v.data(), v.size() < out_len ? v.size() : out_len);
    return TRUE;
  }
  switch (code) {
    case DMB_IOCTL(15): {
      if (s.status_fails || out_len < 8) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
      }
      DWORD v[2] = {s.sys_flag, s.boot_err};
      return put(v, 2);
    }
    case DMB_IOCTL(37): {
      if (s.levels.empty() || out_len < 4) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
      }
      DmbFakeLevel l = s.levels.front();
      if (s.levels.size() > 1) s.levels.pop_front();
      DWORD v[3] = {l.level, l.flags, l.tuning_state};
      return put(v, 3);
    }
    case DMB_IOCTL(24): {
      auto n = s.service_names.find({word(0), word(1)});
      return n != s.service_names.end() && Label(n->second, out, out_len);
    }
    case DMB_IOCTL(25): {
      auto n = s.ex_service_names.find({word(0), word(1)});
      return n != s.ex_service_names.end() && Label(n->second, out, out_len);
    }
    case DMB_IOCTL(27): {
      auto n = s.ensemble_names.find(word(0));
      return n != s.ensemble_names.end() && Label(n->second, out, out_len);
    }
    case DMB_IOCTL(22):
      return put(s.last_service, 3);
    case DMB_IOCTL(17): {
      DWORD v[1] = {s.service_number.count(word(0)) ? s.service_number[word(0)] : 0};
      return put(v, 1);
    }
    case DMB_IOCTL(21): {
      DWORD v[1] = {s.last_index.count(word(0)) ? s.last_index[word(0)] : 0};
      return put(v, 1);
    }
    case DMB_IOCTL(42): {
      DWORD v[1] = {s.dls_length};
      return put(v, 1);
    }
    case DMB_IOCTL(5):
    case DMB_IOCTL(33):  // a scan's notices go to the window that started it
      s.hwnd = word(0);
      return TRUE;
    case DMB_IOCTL(53):  // the TPEG monitor's notices go to the window that asked
      if (word(0)) s.hwnd = word(1);
      return TRUE;
    case DMB_IOCTL(9):  // the list in use becomes the path given
      s.db_path.assign(in ? in_len / 2 : 0, u'\0');
      if (!s.db_path.empty()) memcpy(&s.db_path[0], in, s.db_path.size() * 2);
      while (!s.db_path.empty() && s.db_path.back() == 0) s.db_path.pop_back();
      return TRUE;
    case DMB_IOCTL(8): {
      if (!out) return FALSE;
      DWORD bytes = static_cast<DWORD>((s.db_path.size() + 1) * 2);
      memcpy(out, s.db_path.c_str(), bytes < out_len ? bytes : out_len);
      return TRUE;
    }
    default:
      return TRUE;
  }
}

HU_EXPORT DWORD DMB_Read(DWORD_PTR open, LPVOID buf, DWORD n) {
  DmbFakeScript& s = Script();
  std::lock_guard<std::mutex> g(s.lock);
  FakeOpen* o = reinterpret_cast<FakeOpen*>(open);
  auto it = s.contexts.find({o->type, o->offset});
  if (!buf || it == s.contexts.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  DWORD k = static_cast<DWORD>(it->second.size()) < n ? static_cast<DWORD>(it->second.size()) : n;
  memcpy(buf, it->second.data(), k);
  return k;
}

HU_EXPORT DWORD DMB_Write(DWORD_PTR open, LPCVOID buf, DWORD n) {
  DmbFakeScript& s = Script();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.write_fails || !buf) {
    SetLastError(ERROR_GEN_FAILURE);
    return static_cast<DWORD>(-1);
  }
  FakeOpen* o = reinterpret_cast<FakeOpen*>(open);
  const BYTE* b = static_cast<const BYTE*>(buf);
  s.writes.push_back({{o->type, o->offset}, std::vector<BYTE>(b, b + n)});
  return n;
}

HU_EXPORT DWORD DMB_Seek(DWORD_PTR open, LONG amount, DWORD method) {
  if (method >= 15) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  FakeOpen* o = reinterpret_cast<FakeOpen*>(open);
  o->type = method;
  o->offset = static_cast<DWORD>(amount);
  return 1;
}
HU_EXPORT void DMB_PowerUp(DWORD_PTR) {}
HU_EXPORT void DMB_PowerDown(DWORD_PTR) {}

}  // extern "C"
