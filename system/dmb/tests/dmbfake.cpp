#include "dmbfake.h"

#include <devload.h>
#include <string.h>

#include "dmb_boundary.h"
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

// The driver's minimum lengths by function index (0: not checked); an
// answer fills `out` bytes of the output.
struct DmbFakeLengths {
  DWORD in, out;
};
const DmbFakeLengths kLengths[56] = {
    {4, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 0}, {4, 0}, {0, 4}, {4, 0},    // 0-7
    {0, 1}, {2, 0}, {2, 0}, {2, 0}, {0, 0}, {2, 0}, {8, 0}, {0, 8},    // 8-15
    {0, 8}, {4, 4}, {0, 4}, {4, 4}, {0, 4}, {4, 4}, {0, 8}, {0, 12},   // 16-23
    {8, 1}, {8, 1}, {8, 1}, {4, 1}, {0, 8}, {8, 0}, {0, 0}, {8, 0},    // 24-31
    {0, 0}, {4, 0}, {0, 0}, {0, 0}, {0, 8}, {0, 4}, {0, 16}, {0, 8},   // 32-39
    {8, 0}, {4, 0}, {0, 4}, {0, 0}, {4, 0}, {0, 0}, {8, 0}, {8, 0},    // 40-47
    {4, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},    // 48-55
};

// Values of a row-indexed context (chip registers, video DAC) the driver
// stores for a read or takes from a write: one u32 per row from `offset`.
DWORD Rows(DWORD rows, DWORD offset, DWORD count) {
  if (offset >= rows) return 0;
  DWORD end = offset + count / 4;
  return (end > rows ? rows : end) - offset;
}

}  // namespace

extern "C" {

DmbFakeScript* DmbFakeControl() { return &Script(); }

BOOL DmbFakeNotify(DWORD code, DWORD lparam) {
  DWORD hwnd;
  {
    std::lock_guard<std::mutex> g(Script().lock);
    hwnd = Script().hwnd;
    // The driver's scan has ended when it says so.
    if (code == MSG_SCAN_DONE) Script().sys_flag &= ~DMB_SF_SCAN;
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
  // What the driver refuses before any work: another device type, an
  // index past the table, the reserved index, a buffer under the minimum.
  DWORD index = DMB_CODE_INDEX(code);
  if (DMB_CODE_DEVICE(code) != 0x8001 || index >= 56 || index == 3) return FALSE;
  code = DMB_IOCTL(index);  // the method bits are not examined
  const DmbFakeLengths& need = kLengths[index];
  if ((need.in && (!in || in_len < need.in)) || (need.out && (!out || out_len < need.out))) return FALSE;
  if ((index == 46 || index == 47 || index == 48) && !s.direct) return FALSE;
  if (index == 9 || index == 10 || index == 11 || index == 13) {  // a list file of the folder
    WCHAR path[DMB_PATH_CHARS];
    if (!DmbBoundary::TakePath(in, in_len, path) || !DmbBoundary::ListFilePathOk(path)) return FALSE;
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
    case DMB_IOCTL(24): {
      auto n = s.service_names.find({word(0), word(1)});
      return n != s.service_names.end() && Label(n->second, out, out_len);
    }
    case DMB_IOCTL(25): {
      auto n = s.ex_service_names.find({word(0), word(1)});
      return n != s.ex_service_names.end() && Label(n->second, out, out_len);
    }
    case DMB_IOCTL(26): {  // the ensemble of a known service: the first one
      if (!s.service_names.count({word(0), word(1)}) || s.ensemble_names.empty()) return FALSE;
      return Label(s.ensemble_names.begin()->second, out, out_len);
    }
    case DMB_IOCTL(14): {  // a last service past the services of its type
      DWORD count = s.service_number.count(word(0)) ? s.service_number[word(0)] : 0;
      return word(0) <= 2 && word(1) <= count ? TRUE : FALSE;
    }
    case DMB_IOCTL(29):  // a service the list does not hold
      return s.service_names.count({word(0), word(1)}) ? TRUE : FALSE;
    case DMB_IOCTL(31): {  // the later ones move up; the last one stays the channel it was
      DWORD type = word(0), idx = word(1);
      if (!s.service_names.count({type, idx})) return FALSE;
      DWORD n = s.service_number.count(type) ? s.service_number[type] : 0;
      for (DWORD i = idx; i + 1 < n && s.service_names.count({type, i + 1}); i++)
        s.service_names[{type, i}] = s.service_names[{type, i + 1}];
      s.service_names.erase({type, n ? n - 1 : idx});
      n = n ? n - 1 : 0;
      s.service_number[type] = n;
      DWORD& last = s.last_index[type];
      if (idx < last) last--;
      if (last >= n) last = n ? n - 1 : 0;
      if (s.last_service[0] == type) s.last_service[1] = last, s.last_service[2] = n;
      return TRUE;
    }
    case DMB_IOCTL(27): {
      auto n = s.ensemble_names.find(word(0));
      return n != s.ensemble_names.end() && Label(n->second, out, out_len);
    }
    case DMB_IOCTL(22):
      return put(s.last_service, out_len >= 12 ? 3 : 2);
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
    case DMB_IOCTL(33):
      if (s.sys_flag & DMB_SF_SCAN) return FALSE;  // another one's scan runs
      if (!word(0)) return FALSE;
      s.hwnd = word(0);  // a scan's notices go to the window that started it
      s.sys_flag |= DMB_SF_SCAN;
      return TRUE;
    case DMB_IOCTL(34):
    case DMB_IOCTL(35):
      s.sys_flag &= ~DMB_SF_SCAN;
      return TRUE;
    case DMB_IOCTL(44):
      if (!s.direct) s.hwnd = word(0);
      s.direct = true;
      return TRUE;
    case DMB_IOCTL(45):
      if (s.direct) s.hwnd = 0;
      s.direct = false;
      return TRUE;
    case DMB_IOCTL(36): {  // no scan step yet, of the 21
      DWORD v[2] = {0, 21};
      return put(v, 2);
    }
    case DMB_IOCTL(28): {
      DWORD v[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
      return put(v, 2);
    }
    case DMB_IOCTL(23): {
      DWORD v[3] = {s.last_service[0], 0xFFFFFFFFu, 0xFFFFFFFFu};
      return put(v, 3);
    }
    case DMB_IOCTL(37): {
      if (s.levels.empty()) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
      }
      DmbFakeLevel l = s.levels.front();
      if (s.levels.size() > 1) s.levels.pop_front();
      DWORD v[3] = {l.level, l.flags, l.tuning_state};
      return put(v, out_len >= 12 ? 3 : out_len >= 8 ? 2 : 1);
    }
    case DMB_IOCTL(5):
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
    case DMB_IOCTL(49): {
      DWORD v[1] = {0};
      if (out && out_len >= 4) put(v, 1);
      return TRUE;
    }
    case DMB_IOCTL(55):  // the chip confirms the reconfiguration
      return TRUE;
    default: {
      // The driver's answer of that size, zeroed.
      DWORD zeros[4] = {};
      return need.out ? put(zeros, need.out / 4) : TRUE;
    }
  }
}

// The driver's counts: values for the row contexts, bytes for the records
// and the DLS text, 1 for a found ensemble or service array, 0 for a read it
// refuses. The bytes are the script's ({type, offset}, or for the row
// contexts the rows of a script at offset 0), zeros where it has none.
HU_EXPORT DWORD DMB_Read(DWORD_PTR open, LPVOID buf, DWORD n) {
  DmbFakeScript& s = Script();
  std::lock_guard<std::mutex> g(s.lock);
  FakeOpen* o = reinterpret_cast<FakeOpen*>(open);
  if (!buf || !o || s.read_fails) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  const std::vector<BYTE>* data = nullptr;
  DWORD skip = 0;
  auto it = s.contexts.find({o->type, o->offset});
  if (it != s.contexts.end()) {
    data = &it->second;
  } else if (o->type == 1 || o->type == 14) {
    auto whole = s.contexts.find({o->type, 0});
    if (whole != s.contexts.end()) {
      data = &whole->second;
      skip = 4 * o->offset;
    }
  }
  auto fill = [&](DWORD bytes) {
    memset(buf, 0, bytes);
    if (data && skip < data->size()) {
      DWORD k = static_cast<DWORD>(data->size()) - skip;
      memcpy(buf, data->data() + skip, k < bytes ? k : bytes);
    }
  };
  switch (o->type) {
    case 0: {  // a DLS entry the queue does not hold
      if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<DWORD>(-1);
      }
      DWORD k = static_cast<DWORD>(data->size()) < n ? static_cast<DWORD>(data->size()) : n;
      fill(k);
      return k;
    }
    case 1:
    case 14: {
      DWORD values = Rows(o->type == 1 ? 76 : 92, o->offset, n);
      fill(4 * values);
      return values;
    }
    case 3:
    case 4:
    case 6:
    case 7: {
      DWORD size = o->type == 3 ? 132 : o->type == 4 ? 2228 : 24;
      if (n < size) return 0;
      fill(size);
      return size;
    }
    case 8:
      if (n != 48 || !data) return 0;
      fill(48);
      return 1;
    case 9:
      if (!data || n < data->size()) return 0;
      fill(static_cast<DWORD>(data->size()));
      return 1;
    case 11:
      if (n < 12 || o->offset != 0) return 0;
      fill(12);
      return 1;
    case 2:
    case 5:
    case 10:
    case 12:
    case 13:
      return 1;
    default:
      return 0;
  }
}

HU_EXPORT DWORD DMB_Write(DWORD_PTR open, LPCVOID buf, DWORD n) {
  DmbFakeScript& s = Script();
  std::lock_guard<std::mutex> g(s.lock);
  FakeOpen* o = reinterpret_cast<FakeOpen*>(open);
  if (s.write_fails || !buf || !o) {
    SetLastError(ERROR_GEN_FAILURE);
    return static_cast<DWORD>(-1);
  }
  if (o->type == 12 || o->type == 13) return 1;
  if (o->type != 14) return 0;
  DWORD values = Rows(92, o->offset, n);
  if (values) {
    const BYTE* b = static_cast<const BYTE*>(buf);
    s.writes.push_back({{o->type, o->offset}, std::vector<BYTE>(b, b + 4 * values)});
  }
  return values;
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
