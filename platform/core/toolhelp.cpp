// Process snapshots over the unit's process table.
#include <string.h>
#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "core/client.h"
#include "core/handles.h"
#include "core/utf.h"
#include "protocol/process.h"

namespace {

// A copy of the process table from the moment of the call, with the position of the walk.
// Processes that start or end later do not change it, and walks on the same handle share the
// position.
class Snapshot : public hu::HandleObject {
 public:
  std::vector<PROCESSENTRY32> entries;
  size_t next = 0;
};

BOOL Give(HANDLE h, LPPROCESSENTRY32 pe, bool first) {
  auto snap = hu::LookupHandleAs<Snapshot>(h);
  if (!snap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!pe || pe->dwSize < sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  // First rewinds, so a snapshot can be walked again; Next on a fresh one gives the first entry.
  if (first) snap->next = 0;
  if (snap->next >= snap->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  // The copy overwrites the whole structure, so the caller's own dwSize is put back after it.
  DWORD size = pe->dwSize;
  *pe = snap->entries[snap->next++];
  pe->dwSize = size;
  return TRUE;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
  auto snap = std::make_shared<Snapshot>();
  if (dwFlags & TH32CS_SNAPPROCESS) {
    hu::WireMessage r = hu::ServerCall(hu::op::kProcessList, hu::WireWriter());
    hu::WireReader rd = r.reader();
    uint32_t count = rd.Take<uint32_t>();
    // The count comes from the reply; a reply that ends early stops the loop.
    for (uint32_t i = 0; i < count && rd.ok(); i++) {
      PROCESSENTRY32 pe = {};
      pe.dwSize = sizeof(pe);
      pe.cntUsage = 1;
      pe.th32ProcessID = rd.Take<uint32_t>();
      pe.th32ParentProcessID = rd.Take<uint32_t>();
      pe.cntThreads = rd.Take<uint32_t>();
      pe.pcPriClassBase = THREAD_PRIORITY_NORMAL;
      std::string name;
      rd.GetStr8(name, 256);
      std::u16string wide = hu::ToUtf16(name);
      // Leaves at least one unit of the zeroed array, which ends the name.
      size_t n = std::min<size_t>(wide.size(), MAX_PATH - 1);
      memcpy(pe.szExeFile, wide.data(), n * sizeof(WCHAR));
      if (rd.ok()) snap->entries.push_back(pe);
    }
    // A list cut short fails as a whole, not as a shorter snapshot.
    if (r.hdr.status != 0 || !rd.ok()) {
      SetLastError(r.hdr.status ? static_cast<DWORD>(r.hdr.status) : ERROR_INVALID_DATA);
      return INVALID_HANDLE_VALUE;
    }
  }
  return hu::AddHandle(snap);
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return Give(hSnapshot, lppe, true); }
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return Give(hSnapshot, lppe, false); }
BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot) { return CloseHandle(hSnapshot); }
