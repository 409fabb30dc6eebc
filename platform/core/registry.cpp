// The registry API: every call goes to the unit server, which holds the
// one store of the unit. Open keys are entries of the handle table.
#include <string.h>
#include <windows.h>

#include "core/client.h"
#include "core/handles.h"
#include "core/utf.h"
#include "protocol/registry.h"

namespace {

// Root keys are fixed numbers in a half-open range, not entries of the handle table, so the value
// alone tells them apart.
bool IsRoot(HKEY h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= hu::op::kRegRootFirst && v < hu::op::kRegRootFirst + hu::op::kRegRootCount;
}

// The key's number on the wire, or 0.
uint32_t WireKey(HKEY h) {
  // A root's own value is its number on the wire; other keys are looked up in the handle table.
  if (IsRoot(h)) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
  return hu::ServerHandleOf(reinterpret_cast<HANDLE>(h));
}

// Starts a request on a key: its number comes first.
bool Begin(HKEY h, hu::WireWriter& w) {
  // A number of 0 means the handle is not known, and callers turn that into ERROR_INVALID_HANDLE
  // without sending anything.
  uint32_t key = WireKey(h);
  if (!key) return false;
  w.Put(key);
  return true;
}

// Sends a request; the status is what the Reg function returns.
LONG Call(uint16_t op, const hu::WireWriter& w, hu::WireMessage* reply = nullptr) {
  hu::WireMessage r = hu::ServerCall(op, w);
  // The status is taken out before the reply is moved to the caller.
  LONG status = r.hdr.status;
  if (reply) *reply = std::move(r);
  return status;
}

// A null name passes, so a function that needs a name must refuse null itself, as RegDeleteKey
// does.
bool NameFits(LPCWSTR name, uint32_t max) { return !name || hu::Str16Len(name) <= max; }

// Copies a name into a caller's buffer of *cch characters (terminator
// included); *cch becomes the characters copied without the terminator.
LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD cch) {
  if (!out || !cch) return ERROR_INVALID_PARAMETER;
  // The terminator needs room too: "abc" needs *cch of at least 4 and leaves it at 3. When the
  // buffer is too small, *cch is not changed, so the needed length is not reported.
  if (*cch < name.size() + 1) return ERROR_MORE_DATA;
  memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = 0;
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The query rule: no buffer asks the size; a small buffer gets
// ERROR_MORE_DATA and the size needed.
LONG CopyData(const std::vector<uint8_t>& data, LPBYTE out, LPDWORD cb) {
  DWORD size = static_cast<DWORD>(data.size());
  // With neither a buffer nor a size pointer the caller only asks whether the value exists, which
  // succeeds.
  if (!cb) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (!out) {
    *cb = size;
    return ERROR_SUCCESS;
  }
  // The caller's room must be saved before *cb is overwritten with the real size. With 10 bytes of
  // data and room for 4, *cb becomes 10 and nothing is copied.
  DWORD room = *cb;
  *cb = size;
  if (room < size) return ERROR_MORE_DATA;
  if (size) memcpy(out, data.data(), size);
  return ERROR_SUCCESS;
}

// Opening and creating are the same request and differ only in one byte. The result is set to NULL
// before the other checks, so a caller never sees a stale key after a failure past that point.
LONG OpenOrCreate(HKEY hKey, LPCWSTR lpSubKey, bool create, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = NULL;
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  if (!NameFits(lpSubKey, hu::op::kRegMaxKeyPath)) return ERROR_INVALID_PARAMETER;
  w.PutStr(hu::Str16(lpSubKey));
  w.Put(static_cast<uint8_t>(create ? 1 : 0));
  hu::WireMessage r;
  if (LONG err = Call(hu::op::kRegCreateKey, w, &r)) return err;
  hu::WireReader rd = r.reader();
  uint32_t h = rd.Take<uint32_t>();
  uint32_t disposition = rd.Take<uint32_t>();
  // The reply must be complete before its handle enters the table, so a short reply adds no entry.
  if (!rd.ok()) return ERROR_INVALID_DATA;
  *phkResult = reinterpret_cast<HKEY>(hu::AddServerHandle(h));
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

// Sends a request on a key with a name and returns the status.
LONG KeyNameCall(uint16_t opcode, HKEY hKey, LPCWSTR name, uint32_t max) {
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  if (!NameFits(name, max)) return ERROR_INVALID_PARAMETER;
  w.PutStr(hu::Str16(name));
  return Call(opcode, w);
}

}  // namespace

LONG RegCreateKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                    PHKEY phkResult, LPDWORD lpdwDisposition) {
  return OpenOrCreate(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

LONG RegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey, false, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  // A root has no entry in the handle table, so closing it succeeds and the root stays usable.
  if (IsRoot(hKey)) return ERROR_SUCCESS;
  if (!CloseHandle(reinterpret_cast<HANDLE>(hKey))) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY hKey, LPCWSTR lpSubKey) {
  // Stopped here because the shared helper accepts a null name.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return KeyNameCall(hu::op::kRegDeleteKey, hKey, lpSubKey, hu::op::kRegMaxKeyPath);
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                  LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  // The index goes to the server as it is, and the status that ends an enumeration comes back from
  // there too.
  w.Put(static_cast<uint32_t>(dwIndex));
  hu::WireMessage r;
  if (LONG err = Call(hu::op::kRegEnumKey, w, &r)) return err;
  std::u16string name;
  hu::WireReader rd = r.reader();
  if (!rd.GetStr(name, hu::op::kRegMaxKeyName)) return ERROR_INVALID_DATA;
  // No class or write time comes with the reply, so these outputs are reported as empty and zero.
  if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  // The name comes last, so a name buffer that is too small still leaves the class and time
  // outputs filled in.
  return CopyName(name, lpName, lpcchName);
}

LONG RegQueryInfoKey(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                     LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                     LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                     PFILETIME lpftLastWriteTime) {
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  hu::WireMessage r;
  if (LONG err = Call(hu::op::kRegQueryInfoKey, w, &r)) return err;
  hu::WireReader rd = r.reader();
  uint32_t subkeys = rd.Take<uint32_t>(), max_sub = rd.Take<uint32_t>(), values = rd.Take<uint32_t>();
  uint32_t max_name = rd.Take<uint32_t>(), max_data = rd.Take<uint32_t>();
  // All five numbers must have arrived before any output is written.
  if (!rd.ok()) return ERROR_INVALID_DATA;
  if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  // Each output is optional, so callers pass null for what they do not need. The class, security
  // descriptor and write time have no source in the reply and are given as zero.
  if (lpcSubKeys) *lpcSubKeys = subkeys;
  if (lpcchMaxSubKeyLen) *lpcchMaxSubKeyLen = max_sub;
  if (lpcchMaxClassLen) *lpcchMaxClassLen = 0;
  if (lpcValues) *lpcValues = values;
  if (lpcchMaxValueNameLen) *lpcchMaxValueNameLen = max_name;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = max_data;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  // Changes are written when they are made; the server writes again one
  // whose write failed, and says whether the file now holds the store.
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  return Call(hu::op::kRegFlushKey, w);
}

LONG RegQueryValueEx(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // Data without a size pointer is refused before the server is asked, since the room in the
  // buffer would be unknown.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  if (!NameFits(lpValueName, hu::op::kRegMaxValueName)) return ERROR_INVALID_PARAMETER;
  w.PutStr(hu::Str16(lpValueName));
  hu::WireMessage r;
  if (LONG err = Call(hu::op::kRegQueryValue, w, &r)) return err;
  hu::WireReader rd = r.reader();
  uint32_t type = rd.Take<uint32_t>();
  std::vector<uint8_t> data;
  if (!rd.GetBytes(data, hu::op::kRegMaxValueSize)) return ERROR_INVALID_DATA;
  // The type is written before the data is copied, so a size query or an ERROR_MORE_DATA result
  // still reports it.
  if (lpType) *lpType = type;
  return CopyData(data, lpData, lpcbData);
}

LONG RegSetValueEx(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // Null data is accepted only with a size of 0, which stores an empty value.
  if (cbData && !lpData) return ERROR_INVALID_PARAMETER;
  // The same limit is used when values are read back, so a larger value is turned away before it
  // is sent.
  if (cbData > hu::op::kRegMaxValueSize) return ERROR_INVALID_PARAMETER;
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  if (!NameFits(lpValueName, hu::op::kRegMaxValueName)) return ERROR_INVALID_PARAMETER;
  w.PutStr(hu::Str16(lpValueName));
  w.Put(static_cast<uint32_t>(dwType));
  w.PutBytes(lpData, cbData);
  return Call(hu::op::kRegSetValue, w);
}

LONG RegDeleteValue(HKEY hKey, LPCWSTR lpValueName) {
  // A null name is passed on here, unlike in RegDeleteKey.
  return KeyNameCall(hu::op::kRegDeleteValue, hKey, lpValueName, hu::op::kRegMaxValueName);
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                  LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  hu::WireWriter w;
  if (!Begin(hKey, w)) return ERROR_INVALID_HANDLE;
  w.Put(static_cast<uint32_t>(dwIndex));
  hu::WireMessage r;
  if (LONG err = Call(hu::op::kRegEnumValue, w, &r)) return err;
  hu::WireReader rd = r.reader();
  std::u16string name;
  std::vector<uint8_t> data;
  // The reply holds name, type and data in this order, and the reads must keep to it.
  rd.GetStr(name, hu::op::kRegMaxValueName);
  uint32_t type = rd.Take<uint32_t>();
  if (!rd.GetBytes(data, hu::op::kRegMaxValueSize)) return ERROR_INVALID_DATA;
  // If the name does not fit, the type and data outputs stay untouched. If only the data does not
  // fit, the name has already been copied and its count changed to the length without terminator,
  // so a caller must set the count back to its buffer size before trying again.
  LONG err = CopyName(name, lpValueName, lpcchValueName);
  if (err != ERROR_SUCCESS) return err;
  if (lpType) *lpType = type;
  return CopyData(data, lpData, lpcbData);
}
