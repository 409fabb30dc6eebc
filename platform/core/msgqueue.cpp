// Point-to-point message queues: the queues live in the unit server, so a
// handle here is an ordinary server object that any wait can include.
#include <string.h>
#include <windows.h>
#include <msgqueue.h>

#include "core/client.h"
#include "core/handles.h"
#include "core/server_reply.h"
#include "core/utf.h"
#include "protocol/kernel.h"
#include "protocol/msgqueue.h"

namespace {

// Lets a BOOL function set the last error and return FALSE in one statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The caller must set dwSize to the exact structure size before the call. On a mismatch the last
// error is already set, so callers just return NULL.
bool OptionsOk(const MSGQUEUEOPTIONS* o) {
  if (!o || o->dwSize != sizeof(MSGQUEUEOPTIONS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

HANDLE CreateMsgQueue(LPCWSTR lpszName, LPMSGQUEUEOPTIONS lpOptions) {
  if (!OptionsOk(lpOptions)) return NULL;
  // A queue's largest message must be from 1 byte up to the protocol's limit.
  if (lpOptions->cbMaxMessage == 0 || lpOptions->cbMaxMessage > hu::op::kQueueMaxMessage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  // A null name skips the length check, so only a name that was given can be refused as too long.
  if (lpszName && hu::Str16Len(lpszName) > hu::op::kMaxObjectName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return NULL;
  }
  // The order of the Put calls is the request's layout on the wire, so it can change only together
  // with the server's decoding.
  hu::WireWriter w;
  w.PutStr(hu::Str16(lpszName));
  w.Put(static_cast<uint32_t>(lpOptions->dwFlags));
  w.Put(static_cast<uint32_t>(lpOptions->dwMaxMessages));
  w.Put(static_cast<uint32_t>(lpOptions->cbMaxMessage));
  w.Put(static_cast<uint8_t>(lpOptions->bReadAccess ? 1 : 0));
  return hu::HandleReply(hu::ServerCall(hu::op::kQueueCreate, w), true);
}

HANDLE OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions) {
  if (!OptionsOk(lpOptions)) return NULL;
  // Handles are local to their process here, so only this process's own
  // ends can be named; processes share a queue by its name.
  if (hSrcProc != GetCurrentProcess()) {
    Fail(ERROR_NOT_SUPPORTED);
    return NULL;
  }
  hu::WireWriter w;
  // PutHandle adds the source queue's handle to the request; when it refuses the handle, nothing
  // is sent.
  if (!hu::PutHandle(w, hMsgQ)) return NULL;
  w.Put(static_cast<uint8_t>(lpOptions->bReadAccess ? 1 : 0));
  return hu::HandleReply(hu::ServerCall(hu::op::kQueueOpen, w), false);
}

BOOL WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags) {
  // An empty message may come with a null buffer; a null buffer with a nonzero size is refused.
  if (cbDataSize && !lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
  // The size is checked against the protocol limit before anything is packed, not against this
  // queue's own cbMaxMessage, which is not known here.
  if (cbDataSize > hu::op::kQueueMaxMessage) return Fail(ERROR_INSUFFICIENT_BUFFER);
  hu::WireWriter w;
  if (!hu::PutHandle(w, hMsgQ)) return FALSE;
  w.Put(static_cast<uint32_t>(dwTimeout));
  w.Put(static_cast<uint32_t>(dwFlags));
  w.PutBytes(lpBuffer, cbDataSize);
  // The timeout travels in the request, and this thread waits in the call until the reply comes.
  hu::WireMessage r = hu::ServerBlockingCall(hu::op::kQueueWrite, w);
  if (r.hdr.status != 0) return Fail(static_cast<DWORD>(r.hdr.status));
  return TRUE;
}

BOOL ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead, DWORD dwTimeout,
                  DWORD* pdwFlags) {
  // The byte count pointer is required, because both a successful read and a too small buffer
  // report through it.
  if ((cbBufferSize && !lpBuffer) || !lpNumberOfBytesRead) return Fail(ERROR_INVALID_PARAMETER);
  hu::WireWriter w;
  if (!hu::PutHandle(w, hMsgQ)) return FALSE;
  w.Put(static_cast<uint32_t>(cbBufferSize));
  w.Put(static_cast<uint32_t>(dwTimeout));
  hu::WireMessage r = hu::ServerBlockingCall(hu::op::kQueueRead, w);
  // The reply is decoded before the status is looked at, because a failed read may still carry the
  // message's size.
  hu::WireReader rd = r.reader();
  uint32_t size = rd.Take<uint32_t>();
  uint32_t flags = rd.Take<uint32_t>();
  std::vector<uint8_t> data;
  rd.GetBytes(data, cbBufferSize);
  if (r.hdr.status != 0) {
    // For ERROR_INSUFFICIENT_BUFFER the caller learns the size the server sent, so it can come
    // back with a larger buffer. For other errors the count is left as it was.
    if (r.hdr.status == ERROR_INSUFFICIENT_BUFFER) *lpNumberOfBytesRead = size;
    return Fail(static_cast<DWORD>(r.hdr.status));
  }
  // The announced size must equal the bytes that arrived; otherwise nothing is copied and no
  // output is changed.
  if (!rd.ok() || data.size() != size) return Fail(ERROR_INVALID_DATA);
  if (size) memcpy(lpBuffer, data.data(), size);
  *lpNumberOfBytesRead = size;
  // The flags are optional for the caller and are written only on success.
  if (pdwFlags) *pdwFlags = flags;
  return TRUE;
}

BOOL GetMsgQueueInfo(HANDLE hMsgQ, LPMSGQUEUEINFO lpInfo) {
  if (!lpInfo || lpInfo->dwSize != sizeof(MSGQUEUEINFO)) return Fail(ERROR_INVALID_PARAMETER);
  hu::WireWriter w;
  if (!hu::PutHandle(w, hMsgQ)) return FALSE;
  hu::WireMessage r;
  if (!hu::CallOk(hu::op::kQueueInfo, w, &r)) return FALSE;
  hu::WireReader rd = r.reader();
  // The fields are taken in wire order, with the two 16-bit counts last; dwSize keeps the caller's
  // value.
  lpInfo->dwFlags = rd.Take<uint32_t>();
  lpInfo->dwMaxMessages = rd.Take<uint32_t>();
  lpInfo->cbMaxMessage = rd.Take<uint32_t>();
  lpInfo->dwCurrentMessages = rd.Take<uint32_t>();
  lpInfo->dwMaxQueueMessages = rd.Take<uint32_t>();
  lpInfo->wNumReaders = rd.Take<uint16_t>();
  lpInfo->wNumWriters = rd.Take<uint16_t>();
  return TRUE;
}

BOOL CloseMsgQueue(HANDLE hMsgQ) { return CloseHandle(hMsgQ); }
