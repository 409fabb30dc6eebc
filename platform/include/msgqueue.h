// Point-to-point message queues.
//
// A queue is named across the processes of the unit (an unnamed one is
// reached through OpenMsgQueue). CreateMsgQueue gives a read end or a write
// end; creating an existing name opens it (ERROR_ALREADY_EXISTS, its first
// options stand). Both ends can be waited on: the read end is signalled
// while a message waits, the write end while the queue has room. Close
// either end with CloseMsgQueue or CloseHandle.
#pragma once

#include <windef.h>

#define MSGQUEUE_NOPRECOMMIT 0x00000001
#define MSGQUEUE_ALLOW_BROKEN 0x00000002

#define MSGQUEUE_MSGALERT 0x00000001

typedef struct MSGQUEUEOPTIONS_OS {
  DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS)
  DWORD dwFlags;        // MSGQUEUE_NOPRECOMMIT, MSGQUEUE_ALLOW_BROKEN
  DWORD dwMaxMessages;  // 0: no limit
  DWORD cbMaxMessage;   // bytes of the largest message
  BOOL bReadAccess;     // TRUE: the read end, FALSE: the write end
} MSGQUEUEOPTIONS, *LPMSGQUEUEOPTIONS, *PMSGQUEUEOPTIONS;

typedef struct MSGQUEUEINFO {
  DWORD dwSize;  // sizeof(MSGQUEUEINFO)
  DWORD dwFlags;
  DWORD dwMaxMessages;
  DWORD cbMaxMessage;
  DWORD dwCurrentMessages;
  DWORD dwMaxQueueMessages;  // the most messages it has held at once
  WORD wNumReaders;
  WORD wNumWriters;
} MSGQUEUEINFO, *LPMSGQUEUEINFO, *PMSGQUEUEINFO;

static_assert(sizeof(MSGQUEUEOPTIONS) == 20, "MSGQUEUEOPTIONS");
static_assert(sizeof(MSGQUEUEINFO) == 28, "MSGQUEUEINFO");

HANDLE CreateMsgQueue(LPCWSTR lpszName, LPMSGQUEUEOPTIONS lpOptions);
// Another end of the queue that hMsgQ is an end of; lpOptions gives the
// access. Handles are local to their process here, so hSrcProc must be
// GetCurrentProcess() (ERROR_NOT_SUPPORTED otherwise): processes share a
// queue by its name.
HANDLE OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions);
// Waits up to dwTimeout while the queue is full: ERROR_TIMEOUT (at once for
// 0). A message larger than the queue's cbMaxMessage: ERROR_INSUFFICIENT_BUFFER.
// No reader left (without MSGQUEUE_ALLOW_BROKEN): ERROR_PIPE_NOT_CONNECTED.
BOOL WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags);
// Waits up to dwTimeout for a message: ERROR_TIMEOUT. A message larger than
// the buffer is taken off the queue and fails with ERROR_INSUFFICIENT_BUFFER,
// its size in *lpNumberOfBytesRead. No writer left and no message
// (without MSGQUEUE_ALLOW_BROKEN): ERROR_PIPE_NOT_CONNECTED.
BOOL ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead, DWORD dwTimeout,
                  DWORD* pdwFlags);
BOOL GetMsgQueueInfo(HANDLE hMsgQ, LPMSGQUEUEINFO lpInfo);
BOOL CloseMsgQueue(HANDLE hMsgQ);
