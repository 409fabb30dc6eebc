// The deck link: the hidden window KVO_Ghost_Loader with the COM3 port to
// the DVD/CD deck. Other programs command the deck with CD_DECK_COMMAND
// records; the send thread frames them (L, command, parameters, NOT of the
// sum), waits for the deck's acknowledgement and sends again when it stays
// away. The reader turns the deck's status frames into DECK_STATE, relays
// it to the disc player and acts on the disc, play and audio states. The
// window's timers watch the deck: a silent deck is reset through board
// line 91, an unanswered status check reopens the port.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "ConductorDef.h"
#include "SerialPort.h"
#include "kvo_records.h"
#include "twnd.h"

// Commands waiting for the send thread: one producer (the window's thread),
// one consumer. Full, it refuses.
class CDeckQueue {
 public:
  void Init();
  BOOL Push(BYTE command, const BYTE* params);
  BOOL Pop(BYTE* command, BYTE* params);
  BOOL Empty() const { return m_nRead.load() == m_nWrite.load(); }

 private:
  struct ENTRY {
    BYTE command;
    BYTE params[sizeof(DECK_COMMAND_PARAMS)];
  };
  ENTRY m_Entries[DECK_QUEUE_ENTRIES + 1];
  std::atomic<DWORD> m_nWrite{0};
  std::atomic<DWORD> m_nRead{0};
};

class CGhostLoader : public TWnd {
 public:
  CGhostLoader();
  ~CGhostLoader() override;

  BOOL OpenPort();
  int ClosePort();
  BOOL IsPortOpen() const { return m_bLinkOpen.load() != 0; }
  // Builds a command's parameters by its rule and queues it; commands the
  // rules reject are not sent.
  void SendCommand(int command, int argument);

  // The number of parameter bytes of a command; -1 for 192 and above.
  static int ParamCount(int command);
  // Frames a command into `frame` (at least 12 bytes); its length, 0 when
  // the command cannot be framed.
  static DWORD BuildFrame(BYTE command, const BYTE* params, BYTE* frame);
  // Reader thread: takes whole frames off the ring.
  static void Extract(RECEIVE_RING* ring, void* link);
  // Acts on one status frame of L + 1 bytes.
  void OnStatus(const BYTE* frame, DWORD length);

  const DECK_STATE& State() const { return m_DeckState; }
  int DiscMode() const { return m_nDiscMode.load(); }
  int DiscKind() const { return m_nDiscKind.load(); }
  int SetupStage() const { return m_nSetupStage.load(); }
  int SilenceCount() const { return m_nSilence.load(); }
  int WantedTvSystem() const { return m_nWantedTv.load(); }
  BYTE AudioMode() const { return m_bAudioMode.load(); }
  BYTE AudioParam() const { return m_bAudioParam.load(); }
  // Power-on: the zone bytes the audio start passes on.
  void ResetZoneBytes() {
    m_bAudioMode.store(0xFF);
    m_bAudioParam.store(0);
    m_bDiscAudioMode.store(0xFF);
  }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  static DWORD WINAPI ThreadSendComm(LPVOID param);
  void SendLoop();
  void WriteFrame(const BYTE* frame, DWORD length);
  // Writes a frame and, from an acknowledging deck, waits for its
  // acknowledgement, sending it again at 200, 400 and 600 ms.
  void SendAndWait(BYTE command, const BYTE* frame, DWORD length);
  void StopSendThread();
  LRESULT OnDeckCommand(const COPYDATASTRUCT* cds);
  void OnTimer(HWND hWnd, UINT id);
  void OnKeyUp(WPARAM key);
  void OnAcc(WPARAM off);
  void PlayCommand();
  void ResetState();
  void Relay(BYTE code);
  void OnVersion(const BYTE* d);
  BOOL OnDiscState(const BYTE* d);
  void OnPlayState(BYTE p);
  void OnDiscType(BYTE t);
  void OnAudio(const BYTE* d);
  void LogFrame(int kind, const RECEIVE_RING* ring);

  std::atomic<int> m_bAccPaused;
  int m_nTvCountdown;
  int m_nTvPhase;
  std::atomic<int> m_nSilence;
  int m_nJunk;
  int m_nCheckStage;
  std::atomic<int> m_bLinkOpen;
  int m_nIdleCount;
  int m_nErrorCount;
  std::atomic<int> m_nDiscMode;
  std::atomic<BYTE> m_bAudioParam;
  std::atomic<BYTE> m_bAudioMode;
  // The mode the disc's type asks for: a DVD's waits here for its audio
  // parameter.
  std::atomic<BYTE> m_bDiscAudioMode;
  std::atomic<int> m_nDiscKind;
  HANDLE m_hSendThread;
  HANDLE m_hStop;
  HANDLE m_hWork;
  HANDLE m_hAck;
  CSerialPort m_Port;
  // The reader writes the record while the window's thread reads a few of
  // its bytes; the lock keeps both whole.
  mutable std::mutex m_StateLock;
  DECK_STATE m_DeckState;
  std::atomic<int> m_nSetupStage;
  std::atomic<int> m_nWantedTv;
  CDeckQueue m_Queue;
  RECEIVE_RING m_Ring;
  SERIAL_READER m_Reader;

 public:
  BYTE StateByte(DWORD offset) const;
};

extern CGhostLoader g_GhostLoader;
