// The micom link: the hidden window KVO_Ghost_AVCom with the COM2 port, the
// reader that takes the micom's frames apart and acts on them, and the
// queue of commands that the send thread puts on the wire, one every 20 ms.
//
// Frame (both ways): 0xCC, sender id (0x01 the conductor, 3 or 4 the
// micom), L = 1 + number of data bytes, command, data, XOR of the bytes
// before it. A received frame is taken only when all of it checks out;
// anything else is skipped a byte at a time, so that one bad byte never
// costs a good frame behind it.
#pragma once

#include <windows.h>

#include <atomic>

#include "ConductorDef.h"
#include "MicomQueue.h"
#include "SerialPort.h"
#include "kvo_records.h"
#include "twnd.h"

class CGhostAVCom : public TWnd {
 public:
  CGhostAVCom();
  ~CGhostAVCom() override;

  // Opens COM2 ("AV COM PORT CONNECT NG!!" when it cannot); always 1.
  int OpenPort();
  // Lets the queue drain (at most 99 pauses of 10 ms), then closes COM2; 1.
  int ClosePort();
  BOOL IsPortOpen() const { return m_Port.IsOpen(); }
  // No command waits or is on its way.
  BOOL IsQueueIdle() { return m_Queue.IsIdle(); }
  // The micom updater takes the line (release) and gives it back.
  void ReleasePort(BOOL release);

  // Queues one command; FALSE (and logged) when the port is closed or the
  // queue is full.
  BOOL QueueCommand(BYTE command, const BYTE* data, DWORD length, const CAN_BLOCK* block = NULL);
  BOOL SendLinkCheck(BYTE editionByte);
  BOOL SendLedColor(DWORD red, DWORD green, DWORD blue);
  BOOL SendClock(int hour, int minute);
  BOOL SendPowerStatus(BYTE state, BYTE acc);
  BOOL SendAudioState(BYTE id, BYTE on);
  BOOL SendDeckState(BYTE a, BYTE b);
  BOOL SendEjectTest(BYTE value);
  BOOL SendEtcSettings(BYTE flags);
  BOOL SendSwcLearn(BYTE key, BYTE action);
  BOOL SendSwcMode(BYTE mode);
  // The raw block goes out 20 ms before its command-23 frame; with an extra
  // byte of 2, alone.
  BOOL SendCanBlock(const CAN_BLOCK* block);

  BYTE GetAvPort() const { return m_bAvPort.load(); }
  // Timer 130, which turns the display line back on, was killed before it
  // fired (an accessory drop): started again, or forgotten at power-off.
  void ResumeDisplayLine();
  void ForgetDisplayLine() { m_bDisplayLineDue.store(FALSE); }
  const SWC_KEY_TABLE& GetSwcKeys() const { return m_SwcKeys; }

  // Reader thread: takes whole frames off the ring and hands them on.
  static void Extract(RECEIVE_RING* ring, void* link);
  // Acts on one checked frame (reader thread).
  void Dispatch(const BYTE* frame, DWORD length);

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  static DWORD WINAPI ThreadSendCommAV(LPVOID param);
  void SendLoop();
  void SendOne(const MICOM_COMMAND& cmd);
  void StopSendThread();
  void OnLearnedKeys(const BYTE* d);
  void OnAmplifierPower(BYTE on);
  void OnDisplayLine(BYTE on);
  void SendCanToUpdater(const BYTE* data, DWORD count);

  SWC_KEY_TABLE m_SwcKeys;
  HANDLE m_hSendThread;
  HANDLE m_hStop;
  CSerialPort m_Port;
  std::atomic<BYTE> m_bAvPort;
  // Timer 130 was started and has not fired yet.
  std::atomic<BOOL> m_bDisplayLineDue{FALSE};
  CMicomQueue m_Queue;
  RECEIVE_RING m_Ring;
  SERIAL_READER m_Reader;
};

extern CGhostAVCom g_GhostAVCom;
