// The iPod window KVO_Ghost_Ipod: the link to an iPod through POD1: (four
// threads: reader, writer, list and attach waiter), the start-up sequence
// that identifies the accessory and puts the iPod in remote mode, browsing
// in pages of six, playback, track texts, artwork and the accessory
// information the iPod asks for; the status record IPOD_STATUS for the iPod
// front end KVO_Ipod.
//
// One lock guards every field below the transport; whatever goes to other
// windows is queued under it and sent after it is released (a front end
// that answers with a request of its own finds the window free).
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IpodFrame.h"
#include "kvo_records.h"
#include "twnd.h"

#define POD_DEVICE TEXT("POD1:")
#define IOCTL_POD_READ 0x001D2000
#define IOCTL_POD_WRITE 0x001D2004
#define IOCTL_POD_SET_IAP_TIMER 0x001D2008
#define IPOD_INSTALL_EVENT TEXT("IPOD_INSTALL_EVENT")
#define IPOD_REMOVAL_EVENT TEXT("IPOD_REMOVAL_EVENT")
#define IPOD_USB_DEVICE TEXT("\\iPodUSB_Device")
#define IPOD_ARTWORK_FILE TEXT("\\NAND Flash\\App\\appls\\AlbumArtwork.bmp")

#define TIMER_IPOD_INIT 800
#define TIMER_IPOD_ARTWORK 801
#define TIMER_IPOD_USB 803
#define TIMER_IPOD_RECOVERY 804
#define TIMER_IPOD_SHUFFLE 805

#define IPOD_FLAG_CONNECTED 0x01
#define IPOD_FLAG_COMPLETE 0x02
#define IPOD_FLAG_VIDEO 0x08
#define IPOD_FLAG_USB 0x10
#define IPOD_FLAG_LINEOUT 0x20

#define IPOD_IMAGE_MAX 88200  // 210 x 210 x 2: a 200 x 200 image with room

// The name the accessory gives for info types 1, 6 and 7 (see AccessoryName).
std::vector<BYTE> IpodAccessoryName(UINT codePage, LPCSTR ansi);

class CGhostIpod : public TWnd {
 public:
  CGhostIpod();
  ~CGhostIpod() override;

  // What the main window reads of the iPod.
  BOOL IsConnected() const;
  BOOL IsDeviceOpen() const { return m_bDeviceOpen.load(); }
  BYTE PlayState() const;  // 1 playing, 2 paused
  BOOL HasTitle() const;
  WORD ModelNumber() const;
  BYTE PlayControlHoldOff() const { return m_byHoldOff.load(); }
  void DecrementHoldOff() {
    BYTE v = m_byHoldOff.load();
    if (v) m_byHoldOff.compare_exchange_strong(v, static_cast<BYTE>(v - 1));
  }
  // The play/pause toggle of the rear zone and ACC.
  void SendPlayControlToggle();

  // How long a stop waits, in all, for the link's threads to end.
  static constexpr DWORD kThreadEndWaitMs = 5000;

  void StartLink();
  void StopLink();

  IPOD_STATUS Status() const;
  BYTE InitState() const;
  // The selection sort of 0x0038 for this edition's region and the iPod.
  BYTE SortOrder() const;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Outgoing {
    enum Kind { COPYDATA, CONDUCTOR_POST, CONDUCTOR_SEND } kind;
    DWORD code;
    LPARAM value;
    std::shared_ptr<IPOD_STATUS> status;
  };
  struct AckWait {
    WORD command;
    BYTE result;
    BYTE waiting;
  };

  // What one start of the link owns, held by the window and by the link's
  // threads: a thread that outlives the stop's wait keeps its own run flag
  // and events, so that it ends when it wakes instead of running on with a
  // later start's, and its events close when it ends.
  struct LinkSession {
    ~LinkSession();
    CGhostIpod* ipod = nullptr;
    std::atomic<BOOL> run{TRUE};
    HANDLE writeEvent = NULL, listEvent = NULL, stopEvent = NULL;
    HANDLE install = NULL, removal = NULL;
    // Set while attached: the reader sleeps on it rather than look again
    // and again while no iPod is there.
    HANDLE attachedEvent = NULL;
  };

  // Threads.
  static DWORD WINAPI ReaderThread(LPVOID p);
  static DWORD WINAPI WriterThread(LPVOID p);
  static DWORD WINAPI ListThread(LPVOID p);
  static DWORD WINAPI AttachThread(LPVOID p);
  void ReaderLoop(LinkSession& s);
  void WriterLoop(LinkSession& s);
  void ListLoop(LinkSession& s);
  void AttachLoop(LinkSession& s);
  // Wakes the running link's list thread.
  void WakeList();

  // Transport (GhostIpod.cpp).
  void Reset();
  void OpenDevice();
  void CloseDevice();
  void Send(BYTE lingo, WORD command, const std::vector<BYTE>& data = {});
  void SendGeneral(BYTE command, const std::vector<BYTE>& data = {}) { Send(IPOD_LINGO_GENERAL, command, data); }
  void SendExtended(WORD command, const std::vector<BYTE>& data = {}) { Send(IPOD_LINGO_EXTENDED, command, data); }
  void AwaitAck(WORD command);
  void OnFrame(const IPOD_FRAME& f);
  void OnGeneral(const IPOD_FRAME& f);
  void InitModule();
  void OnRecoveryTimer();
  void OnUsbTimer();
  void OnDeviceChange(WPARAM event);
  void OnCopyData(const COPYDATASTRUCT* cds);
  void QueueStatus(DWORD code);
  void QueueConductor(UINT kind, LPARAM value);
  void Flush();
  void SetStatusText(LPCWSTR text);
  void KillTimers();

  // Browsing, playback and track data (GhostIpodList.cpp, GhostIpodTrack.cpp).
  void PlayControl(BYTE code);
  void OnExtended(const IPOD_FRAME& f);
  void OnPlayStatus(DWORD length, DWORD position, BYTE state);
  BOOL RunListStep();  // FALSE: the step waits for the iPod
  BOOL TopMenu();
  BOOL MusicMenu();
  BOOL CategoryList(BOOL videos);
  BOOL AllSongs();
  BOOL ListRequest(BOOL videos);
  BOOL Recover(int place);
  void ClearEntries();
  void ResetListFields();
  void SelectRecord(BYTE category, DWORD index);
  void PushTitle(LPCWSTR text);
  void DecodeText(const BYTE* data, DWORD length, WCHAR* out, DWORD outChars);

  // Artwork and accessory information (GhostIpodArtwork.cpp).
  void OnArtworkFormats(const IPOD_FRAME& f);
  void OnTrackInfo(const IPOD_FRAME& f);
  void OnArtworkTimes(const IPOD_FRAME& f);
  void OnArtworkData(const IPOD_FRAME& f);
  void OnArtworkTimer();
  void AbandonArtwork();
  void WriteArtwork();
 public:
  // AlbumArtwork.bmp from the image's pixels, saved cut-safe.
  static BOOL SaveArtwork(const BYTE* pixels, WORD width, WORD height);

 private:
  void OnAccessoryInfo(const IPOD_FRAME& f);
  std::vector<BYTE> AccessoryName(LPCSTR ansi) const;

  // --- link ---
  std::atomic<BOOL> m_bRun{FALSE};
  std::atomic<BOOL> m_bAttached{FALSE};
  std::atomic<BOOL> m_bDeviceOpen{FALSE};
  std::atomic<BOOL> m_bClearReceive{FALSE};
  std::atomic<BYTE> m_byHoldOff{0};
  HANDLE m_hDevice = INVALID_HANDLE_VALUE;
  std::mutex m_DeviceLock;  // the handle while a thread uses it
  HANDLE m_hReader = NULL, m_hWriter = NULL, m_hList = NULL, m_hAttach = NULL;
  mutable std::mutex m_SessionLock;
  std::shared_ptr<LinkSession> m_Session;  // the running link's, under m_SessionLock
  std::shared_ptr<LinkSession> RunningSession() const;
  void SetAttached(LinkSession& s, BOOL attached);
  std::unique_ptr<CIpodReceiveBuffer> m_Receive;  // reader thread only
  std::vector<BYTE> m_Scratch;
  std::mutex m_SendLock;
  std::deque<std::vector<BYTE>> m_SendQueue;
  DWORD m_dwQueued = 0;

  // --- state, under m_Lock ---
  mutable std::recursive_mutex m_Lock;
  std::vector<Outgoing> m_Out;
  IPOD_STATUS m_Status;
  BYTE m_byUsbArmed = 0;
  BOOL m_bUsbPowerCut = FALSE;
  BYTE m_byRetry = 0;
  DWORD m_dwChecksumErrors = 0;
  BYTE m_byRecovery = 0;
  DWORD m_dwNoFrameTicks = 0;
  BYTE m_byNoFrameLimit = 2;
  BYTE m_byInitState = 0;
  BYTE m_byConnStep = 0;
  BYTE m_byRemote = 0;
  AckWait m_Ack = {0, 0xFF, 0};
  BOOL m_bBusy = FALSE;
  DWORD m_dwRegion = 0;
  DWORD m_dwEdition = 0;
  // Browsing.
  WORD m_wListRequest = 0xFFFF;
  WORD m_wListIndex = 0xFFFF;
  BYTE m_byListStep = 0;
  WORD m_wItem = 0;
  BYTE m_byCategory = 0;
  WORD m_Path[10] = {};
  int m_nPathDepth = 0;
  DWORD m_PageStack[10] = {};
  int m_nPageDepth = 0;
  WCHAR m_Titles[10][260] = {};
  int m_nTitleDepth = 0;
  DWORD m_dwPageSize = 0;
  std::vector<std::u16string> m_Names;
  DWORD m_dwWaitStart = 0;
  BOOL m_bAutoSelect = FALSE;
  BOOL m_bTrackChange = FALSE;
  BYTE m_byLastState = 0xFF;
  DWORD m_dwLastLength = 0;
  // Artwork.
  BYTE m_byArtInFlight = 0;
  BYTE m_byArtNext = 0;
  BYTE m_byArtRetries = 0;
  BYTE m_byArtTicks = 0;
  BYTE m_byImageFormat = 0;
  WORD m_wImageWidth = 0, m_wImageHeight = 0;
  DWORD m_dwImageBytes = 0;
  DWORD m_dwImageExpected = 0;
  std::vector<BYTE> m_Image;
};

extern CGhostIpod g_GhostIpod;
