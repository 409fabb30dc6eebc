// The micom link's command queue: filled by any thread (the main thread,
// the reader thread, the write-protect watch), emptied by the send thread.
// Each command is queued whole under the lock; a full queue refuses.
#pragma once

#include <windows.h>

#include "ConductorDef.h"
#include "kvo_records.h"

struct MICOM_COMMAND {
  BYTE command;
  BYTE length;                // data bytes used
  BYTE data[MICOM_PAYLOAD];
  CAN_BLOCK block;            // command 23: the raw block written before its frame
};

class CMicomQueue {
 public:
  CMicomQueue();
  ~CMicomQueue();
  CMicomQueue(const CMicomQueue&) = delete;
  CMicomQueue& operator=(const CMicomQueue&) = delete;

  // FALSE when the queue is full or the data does not fit.
  // Makes the work event; the queue is a static object of the program,
  // constructed before the platform can make one.
  BOOL Init();
  BOOL Push(BYTE command, const BYTE* data, DWORD length, const CAN_BLOCK* block = NULL);
  // Takes the oldest command; it counts as pending until Done.
  BOOL Pop(MICOM_COMMAND* out);
  void Done();
  // Nothing queued and nothing on its way.
  BOOL IsIdle();
  void Clear();
  // Signalled when a command was queued.
  HANDLE WorkEvent() const { return m_hWork; }

 private:
  CRITICAL_SECTION m_cs;
  MICOM_COMMAND m_entries[MICOM_QUEUE_ENTRIES];
  DWORD m_read;
  DWORD m_count;
  BOOL m_bInFlight;
  HANDLE m_hWork;
};
