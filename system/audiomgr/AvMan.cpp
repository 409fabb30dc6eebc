// The exports, the process's audio manager, opening and closing, the
// control-code tables and the life of audio (initialise, stop, reset).
#include "AvMan.h"

#include <hu/shared.h>
#include <string.h>

#include <mutex>

#include "AvManNotify.h"
#include "AvManSound.h"
#include "DebugLog.h"
#include "audiomgr.h"
#include "sysapi.h"

namespace {

// Keeps two threads of this process from rebuilding the channels at the same time in Attach. It
// does not reach other processes; they meet at the interlocked counters in the shared block.
std::mutex g_attachLock;

// A payload of exactly n bytes.
#define NEED(n)                                   \
  do {                                            \
    if (!pIn || nInSize != (n)) return 0;         \
  } while (0)
// Like NEED, this returns 0 from the function that uses it, so it must stand before the first
// write to the output buffer.
#define NEED_OUT(n)                               \
  do {                                            \
    if (!pOut || nOutSize != (n)) return 0;       \
  } while (0)

}  // namespace

CAvMan& CAvMan::Instance() {
  // Built at first use and never destroyed: worker threads may outlive
  // the static destructors at process exit.
  static CAvMan* avman = new CAvMan();
  return *avman;
}

// Runs at the start of every export that needs the shared state. When the block is the one already
// mapped it returns at once; otherwise the channels are built anew on the new block.
BOOL CAvMan::Attach() {
  std::lock_guard<std::mutex> guard(g_attachLock);
  bool created = false;
  AM_SHARED* shared = HuSharedBlock<AM_SHARED>(AM_SHARED_NAME, &created);
  if (!shared) return FALSE;
  if (shared == m_pShared && !created) return TRUE;
  // The state of a unit this process has not used yet.
  if (!m_bCsReady) {
    // Done once per process, however often the block changes, as a critical section must not be
    // initialised a second time while it is in use.
    InitializeCriticalSection(&m_csAmp);
    m_bCsReady = TRUE;
  }
  // The channels were built with a pointer to the earlier block, so they cannot be carried over.
  // On the first attach the slots are NULL and the delete does nothing.
  for (CChannel*& ch : m_pCh) {
    delete ch;
    ch = NULL;
  }
  m_pShared = shared;
  CAmDebugLog::Attach(&shared->debugLog);
  // The increment returns the new count, so 1 means the first user, or the next one after all
  // others have detached. Later processes find the zone mode already set and must not put it back
  // to the default.
  if (InterlockedIncrement(&shared->control.refCount) == 1) {
    shared->control.multiZoneMode = 0;
    shared->control.multiZoneParam = 2;
  }
  // The sub channel has to be a CChannel2: ControlOpen casts this slot to it without a check to
  // reach its different Bind.
  for (int i = 0; i < AM_CHANNELS; i++)
    m_pCh[i] = i == AM_CH_SUB ? new CChannel2(i, shared) : new CChannel(i, shared);
  return TRUE;
}

// Gives back the use count and frees nothing. A process that loaded the library but never attached
// has no count to give back.
void CAvMan::Detach() {
  if (!m_pShared) return;
  InterlockedDecrement(&m_pShared->control.refCount);
}

// The two gates differ in scope: the driver handle belongs to this process, while the initialised
// flag is shared. So each process has to open for itself, but one Init serves them all.
BOOL CAvMan::Ready() {
  if (!Connected()) {
    RETAILMSG(1, (TEXT("ERROR: ADD Not connected!\r\n")));
    return FALSE;
  }
  if (!Initialized()) {
    RETAILMSG(1, (TEXT("ERROR: Audio Not Initialized!\r\n")));
    return FALSE;
  }
  return TRUE;
}

// The wait is bounded, so callers must be ready for FALSE. A mutex abandoned by a process that
// ended also gives FALSE although the wait has taken it; the release in CAmLock's destructor hands
// it back.
BOOL CAvMan::Lock() {
  DWORD rc = WaitForSingleObject(m_hMutexAmControl, AM_MUTEX_WAIT_MS);
  if (rc == WAIT_OBJECT_0) return TRUE;
  RETAILMSG(1, (TEXT("Error: Taking Mutex for AM Control was failed. rc=0x%x\r\n"), rc));
  return FALSE;
}


// ---- Opening and closing -----------------------------------------------------------

int CAvMan::ControlOpen() {
  if (Connected()) return 1;
  m_hDev = CreateFile(AUDIO_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (m_hDev == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::ControlOpen: Can't create ADD1!\r\n")));
    return 0;
  }
  m_pSwitch = CASW_Base::Create(ASW_TYPE_CXA2069Q, m_hDev, m_pShared);
  if (!m_pSwitch) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::ControlOpen: Can't select ASW!\r\n")));
    return 0;
  }
  // The position in this table becomes the processor's index in m_pProc, so the order must agree
  // with the AP_INDEX constants used in the Bind calls below. The names serve the error log.
  static const struct {
    int type;
    const WCHAR* name;
  } procs[AM_CHANNELS] = {{AP_TYPE_TDA7419, TEXT("APF")},
                          {AP_TYPE_TDA7419, TEXT("APR")},
                          {AP_TYPE_TEF6901, TEXT("APS")},
                          {AP_TYPE_NJW1109, TEXT("APX")}};
  for (int i = 0; i < AM_CHANNELS; i++) {
    m_pProc[i] = CAP_Base::Create(procs[i].type, i, m_hDev, m_pShared);
    if (!m_pProc[i]) {
      RETAILMSG(1, (TEXT("ERROR: CAvMan::ControlOpen: Can't select %s!\r\n"), procs[i].name));
      return 0;
    }
  }
  m_pAmp = CAMP_Base::Create(AMP_TYPE_TDA8595, m_hDev, m_pShared);
  if (!m_pAmp) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::ControlOpen: Can't select AMP!\r\n")));
    return 0;
  }
  // The sub channel takes no switch: it is bound to its own processor and to those of front and
  // rear. The chain stops at the first Bind that fails.
  if (!m_pCh[AM_CH_FRONT]->Bind(m_pSwitch, m_pProc[AP_INDEX_FRONT], m_pAmp) ||
      !m_pCh[AM_CH_REAR]->Bind(m_pSwitch, m_pProc[AP_INDEX_REAR], m_pAmp) ||
      !static_cast<CChannel2*>(m_pCh[AM_CH_SUB])
           ->Bind(m_pProc[AP_INDEX_SUB], m_pProc[AP_INDEX_FRONT], m_pProc[AP_INDEX_REAR], m_pAmp) ||
      !m_pCh[AM_CH_AUX]->Bind(m_pSwitch, m_pProc[AP_INDEX_AUX], m_pAmp))
    return 0;
  m_lastSrcMuted = AUDIOSRC_NONE;

  // Being named, the mutex is the same one in every process that opens. FALSE means that it is
  // created without an owner, so the first Lock can take it.
  m_hMutexAmControl = CreateMutex(NULL, FALSE, MUTEX_AM_CONTROL);
  if (!m_hMutexAmControl) {
    RETAILMSG(1, (TEXT("ERROR: CreateMutex: hMutexAmControl Fail!\r\n")));
    return 0;
  }

  // Every opening takes a number never used before in this unit, so no
  // two processes (nor a process and a queue left behind) share a queue.
  WCHAR name[64];
  _snwprintf(name, ARRAYSIZE(name), CMDFILTER_QUEUE_NAME, static_cast<unsigned>(InterlockedIncrement(&m_pShared->workers.attachSerial)));
  CThreadwithMsgQ* q = new CThreadwithMsgQ(name, Thrd_SrcSetCmdFilter, this, CMDFILTER_QUEUE_LENGTH, sizeof(AM_SRC_MSG));
  if (!q->Valid()) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::ControlOpen: Can't create CThreadwithMsgQ!\r\n")));
    delete q;
    return 0;
  }
  // Stored before StartThread, so that a worker which reads m_pCmdFilter finds its own queue
  // there.
  m_pCmdFilter = q;
  if (!q->HasThread()) RETAILMSG(1, (TEXT("ERROR: CThreadwithMsgQ::StartThread: hThrd == NULL!\r\n")));
  else q->StartThread();

  // Comes last, when the channels are bound and the queue exists, and queues the stored source for
  // this process.
  PostSrcMsg(SRCMSG_ENABLE, m_pShared->settings.audioSource);
  return 1;
}

int CAvMan::ControlClose() {
  if (!Connected()) {
    RETAILMSG(1, (TEXT("Aborted: CAvMan::ControlClose: because of Incomplete ControlOpen!\r\n")));
    return 0;
  }
  // The workers are stopped here while the mutex handle is still open, as they may be waiting for
  // it; the handle is closed further down.
  CloseObjects();
  if (m_lastSrcMuted != AUDIOSRC_NONE) {
    // The mute list is shared and outlives this process, so the source it muted last is taken out
    // again. The loop clears each slot that holds it, duplicates too.
    BYTE listed = SrcMuteListSource(m_lastSrcMuted);
    for (BYTE& slot : m_pShared->control.srcMuteList)
      if (slot == listed) slot = AUDIOSRC_NONE;
    m_lastSrcMuted = AUDIOSRC_NONE;
  }
  if (m_hMutexAmControl) CloseHandle(m_hMutexAmControl);
  m_hMutexAmControl = NULL;
  return 1;
}

// The workers end before the objects they use go; a worker that does not
// end in time keeps them (they are left, not freed).
void CAvMan::CloseObjects() {
  BOOL workersGone = TRUE;
  // The exchange takes the pointer out in one step, so other threads see NULL from here on and two
  // closers cannot both delete the queue.
  if (CThreadwithMsgQ* q = m_pCmdFilter.exchange(NULL)) {
    q->Shutdown();
    if (q->Stopped()) delete q;
    else workersGone = FALSE;
  }
  // Called even when the queue's worker did not end, so that both workers are told to stop before
  // the decision on freeing.
  if (!StopAmpThread(FALSE)) workersGone = FALSE;
  if (workersGone) {
    // The channels live on after closing, so they must let go of the chip objects before these are
    // deleted.
    for (CChannel* ch : m_pCh)
      if (ch) ch->Unbind();
    delete m_pSwitch;
    for (CAP_Base*& p : m_pProc) {
      delete p;
      p = NULL;
    }
    delete m_pAmp;
  } else {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::ControlClose: a worker thread is still running; its objects stay\r\n")));
    for (CAP_Base*& p : m_pProc) p = NULL;
  }
  m_pSwitch = NULL;
  m_pAmp = NULL;
  CloseHandle(m_hDev);
  // From here Connected() is FALSE, so Ready() refuses codes and ControlOpen may build everything
  // again.
  m_hDev = INVALID_HANDLE_VALUE;
}

// ---- Life of audio ------------------------------------------------------------------

void CAvMan::ResetState() {
  AM_CONTROL& c = m_pShared->control;
  AmStore(c.ampRunning, 0);
  AmStore(c.srcApplied, 0);
  AmStore(m_pShared->srcAppliedCopy, 0);
  AmStore(c.srcRequested, 0);
  AmStore(c.naviInt, 0);
  AmStore(c.srcInt, 0);
  // The list holds one source per byte, so a byte fill marks each slot as empty.
  memset(c.srcMuteList, AUDIOSRC_NONE, sizeof(c.srcMuteList));
  for (CChannel* ch : m_pCh) ch->Initialize();
  AmStore(m_pShared->buyerCode, static_cast<LONG>(GetBuyerCode(0)));
  PostSrcMsg(SRCMSG_ENABLE, m_pShared->settings.audioSource);
}

int CAvMan::Init(const void* pRecord) {
  // Changes 0 to 1 in one step, so of several processes calling together one does the setup. The
  // others get 1 at once, which does not mean that the setup has finished.
  if (InterlockedCompareExchange(&m_pShared->control.initialized, 1, 0) != 0) return 1;
  ResetState();
  // A given record takes the place of the settings file and is saved. Without one the file is
  // applied, or the defaults when no valid file is found, and nothing is written back.
  if (pRecord) {
    AVMAN_SETTINGS record;
    memcpy(&record, pRecord, sizeof(record));
    ApplySettings(&record);
    SaveConfig();
  } else if (!LoadConfig()) {
    return 0;
  }
  AmNotifyConductor(MICOM_SWITCH_AUDIO_INIT, 1);
  AmNotifyConductor(MICOM_SWITCH_AUDIO_INIT2, 1);
  return StartAmpThread() ? 1 : 0;
}

int CAvMan::DeInit() {
  if (!Initialized()) return 1;
  PostSrcMsg(SRCMSG_DISABLE, m_pShared->settings.audioSource);
  if (Connected()) {
    // The source-change thread may be applying a source still: the
    // channels are muted under the lock, so that no source step of it
    // comes between. The amplifier thread is stopped after, outside it,
    // as its source step waits for the same lock.
    AM_LOCK(lock);
    // The result of the lock is not asked for: the channels are stopped even when the wait has
    // timed out, as shutdown has to go on.
    for (CChannel* ch : m_pCh) ch->Stop();
  } else {
    // A process without an open driver has no mutex handle to wait on, so this path goes without
    // the lock.
    for (CChannel* ch : m_pCh) ch->Stop();
  }
  StopAmpThread(TRUE);
  if (!AmpStop()) RETAILMSG(1, (TEXT("ERROR: AmpStop Fail!\r\n")));
  AmNotifyConductor(MICOM_SWITCH_AUDIO_INIT, 0);
  AmNotifyConductor(MICOM_SWITCH_AUDIO_INIT2, 0);
  AmNotifyConductor(MICOM_SWITCH_AMP_POWER, 0);
  AmNotifyConductor(MICOM_SWITCH_AMP_RUNNING, 0);
  SaveConfig();
  // Cleared last: until now an Init from another process returns without doing anything, so it
  // cannot start audio in the middle of this shutdown.
  AmStore(m_pShared->control.initialized, 0);
  return 1;
}

int CAvMan::AudioReset() {
  if (!Initialized()) return 1;
  // The amplifier thread ends before the lock is taken: its source
  // re-application waits for the same lock.
  StopAmpThread(TRUE);
  AM_LOCK(lock);
  // The amplifier thread was already stopped above, so it is started again before giving up. A
  // process that has not opened the driver ends here too, as waiting on its NULL mutex handle
  // fails.
  if (!lock.Taken()) {
    StartAmpThread();
    return 0;
  }
  // Every channel is muted before the registers are rewritten and the amplifier loses power. The
  // running flag is cleared before PowerOff, and the amplifier thread started at the end begins
  // from that state.
  for (CChannel* ch : m_pCh) ch->SetMute(MUTE_FORCE, TRUE, ch->Source(), FALSE);
  RefreshRegs();
  AmStore(m_pShared->control.ampRunning, 0);
  if (m_pAmp) m_pAmp->PowerOff();
  AmNotifyConductor(MICOM_SWITCH_AUDIO_INIT, 1);
  AmNotifyConductor(MICOM_SWITCH_AUDIO_INIT2, 1);
  return StartAmpThread() ? 1 : 0;
}

// Covers the front and rear processors, not the sub and auxiliary ones. The rear is refreshed even
// when the front fails, and a missing processor makes the result 0.
int CAvMan::RefreshRegs() {
  BOOL ok = m_pProc[AP_INDEX_FRONT] ? m_pProc[AP_INDEX_FRONT]->RefreshAllRegs() : FALSE;
  ok &= m_pProc[AP_INDEX_REAR] ? m_pProc[AP_INDEX_REAR]->RefreshAllRegs() : FALSE;
  return ok ? 1 : 0;
}

// ---- Control codes --------------------------------------------------------------------

int CAvMan::Set(DWORD dwCode, void* pIn, DWORD nInSize) {
  const BYTE* in = static_cast<const BYTE*>(pIn);
  AVMAN_SETTINGS& st = m_pShared->settings;
  switch (dwCode) {
    case CTL_Init:
      // A record of the wrong size does not fail the call; it is dropped, and Init then loads the
      // settings file as if none had been given.
      if (pIn && nInSize != sizeof(AVMAN_SETTINGS)) {
        RETAILMSG(1, (TEXT("AudiomgrSet-CTL_Init: nInBufferSize undefined! -> NULL\r\n")));
        pIn = NULL;
      }
      return Init(pIn);
    case CTL_DeInit:
      return DeInit();
    case CTL_Settings: {
      NEED(sizeof(AVMAN_SETTINGS));
      AVMAN_SETTINGS record;
      memcpy(&record, pIn, sizeof(record));
      ApplySettings(&record);
      return SaveConfig() ? 1 : 0;
    }
    case CTL_AudioSrc:
      NEED(5);
      if (!Ready()) return 0;
      return SetAudioSrc(in);
    case CTL_AudioSrcMain:
      NEED(1);
      if (!Ready()) return 0;
      return SetAudioSrcMain(in[0]);
    case CTL_Volume:
      NEED(1);
      if (!Ready()) return 0;
      return SetVolumeStep(in[0]);
    case CTL_Mute:
      NEED(1);
      if (!Ready()) return 0;
      return SetUserMute(in[0]);
    case CTL_SrcMute:
      NEED(2);
      if (!Ready()) return 0;
      return SetSrcMute(in[0], in[1]);
    case CTL_MultiZone:
      NEED(2);
      return SetMultiZone(in[0], in[1]);
    case CTL_NaviIntStartOpt:
      NEED(1);
      if (!Ready()) return 0;
      return NaviIntStartOpt(in[0]);
    case CTL_NaviIntEnd:
      if (!Ready()) return 0;
      return NaviIntEnd();
    case CTL_PhoneIntStart:
      NEED(1);
      if (!Ready()) return 0;
      return SrcIntStart(AUDIOSRC_PHONE, in[0]);
    case CTL_PhoneIntEnd:
      if (!Ready()) return 0;
      return SrcIntEnd(AUDIOSRC_PHONE);
    case CTL_SrcVolOffset:
      NEED(2);
      // The offset arrives as a raw byte and is read as signed: 0xFA means -6.
      return SetSrcVolOffset(in[0], static_cast<signed char>(in[1]));
    case CTL_NaviIntStart:
      if (!Ready()) return 0;
      return NaviIntStart();
    case CTL_NaviIntMix:
      NEED(1);
      if (!Ready()) return 0;
      return NaviIntMix(in[0]);
    case CTL_SrcIntStart:
      NEED(2);
      if (!Ready()) return 0;
      return SrcIntStart(in[0], in[1]);
    case CTL_SrcIntEnd:
      if (!Ready()) return 0;
      return SrcIntEnd(AUDIOSRC_SRCINT);
    case CTL_SubSpk:
      NEED(2);
      if (!Ready()) return 0;
      return SetSubSpk(in[0], in[1]);
    case CTL_SubSpkLevelA:
    case CTL_SubSpkLevelB:
      NEED(1);
      if (!Ready()) return 0;
      return SetSubSpkLevel(dwCode, static_cast<signed char>(in[0]));
    case CTL_Balance:
    case CTL_Fader:
      NEED(1);
      if (!Ready()) return 0;
      return SetBalanceFader(dwCode, static_cast<signed char>(in[0]));
    case CTL_Loudness1:
    case CTL_Loudness2:
      NEED(1);
      if (!Ready()) return 0;
      return SetLoudness(dwCode, in[0]);
    case CTL_Tone:
      NEED(3);
      if (!Ready()) return 0;
      return SetToneCode(dwCode, reinterpret_cast<const signed char*>(in));
    case CTL_Bass:
    case CTL_Mid:
    case CTL_Treble:
      NEED(1);
      if (!Ready()) return 0;
      // SetToneCode gets a pointer to three values with CTL_Tone but to a single one here, so it
      // has to go by dwCode and not read further.
      return SetToneCode(dwCode, reinterpret_cast<const signed char*>(in));
    case CTL_EQMem:
      NEED(4);
      if (!Ready()) return 0;
      return SetEqMem(in);
    case CTL_EQMemActiveItem:
      NEED(1);
      if (!Ready()) return 0;
      return SetEqActiveItem(in[0]);
    case CTL_Defaults: {
      NEED(AM_DEFAULTS_PAYLOAD);
      AVMAN_SETTINGS record;
      // The first payload byte picks the variant; the rest of the payload is not read. The record
      // is built locally, then applied and saved like one from CTL_Settings.
      BuildDefaults(&record, in[0]);
      ApplySettings(&record);
      return SaveConfig() ? 1 : 0;
    }
    case CTL_AmpOption:
      NEED(1);
      // Values above 1 are stored as 0. The option is stored and saved here, with no chip access,
      // so no Ready() is needed.
      AmStoreByte(st.ampOption, in[0] <= 1 ? in[0] : 0);
      return SaveConfig() ? 1 : 0;
    case CTL_THXOption: {
      NEED(4);
      DWORD word;
      memcpy(&word, pIn, sizeof(word));
      return SetThxOption(word);
    }
    case CTL_AudioReset:
      return AudioReset();
    case CTL_DumpLog:
      return CAmDebugLog::Dump() ? 1 : 0;
    case CTL_RefreshRegs:
      return RefreshRegs();
    default:
      RETAILMSG(1, (TEXT("Error: AudiomgrSet Undefined Control Code = %d\r\n"), dwCode));
      return 0;
  }
}

int CAvMan::Get(DWORD dwCode, void* pOut, DWORD nOutSize) {
  BYTE* out = static_cast<BYTE*>(pOut);
  const AVMAN_SETTINGS& st = m_pShared->settings;
  switch (dwCode) {
    case CTL_GetInitialized:
      return Initialized() ? 1 : 0;
    case CTL_GetNotInitialized:
      return Initialized() ? 0 : 1;
    case CTL_Settings:
      NEED_OUT(sizeof(AVMAN_SETTINGS));
      memcpy(out, &st, sizeof(st));
      return 1;
    case CTL_AudioSrc:
      NEED_OUT(5);
      if (!Ready()) return 0;
      memcpy(out, st.audioSource, 5);
      return 1;
    case CTL_AudioSrcMain:
      NEED_OUT(1);
      if (!Ready()) return 0;
      out[0] = st.audioSource[AM_SRC_MAIN];
      return 1;
    case CTL_Volume:
      NEED_OUT(1);
      if (!Ready()) return 0;
      out[0] = AmLoadByte(st.volumeStep);
      return 1;
    case CTL_Mute:
      NEED_OUT(1);
      if (!Ready()) return 0;
      out[0] = st.userMute;
      return 1;
    case CTL_SrcVolOffset:
      NEED_OUT(AM_SOURCE_OFFSETS);
      memcpy(out, st.sourceOffset, AM_SOURCE_OFFSETS);
      return 1;
    case CTL_SubSpk:
      NEED_OUT(2);
      if (!Ready()) return 0;
      out[0] = st.subSpkOn;
      out[1] = st.subSpkMode;
      return 1;
    case CTL_SubSpkLevelA:
    case CTL_SubSpkLevelB:
    case CTL_Balance:
    case CTL_Fader:
    case CTL_Loudness1:
    case CTL_Loudness2:
    case CTL_Bass:
    case CTL_Mid:
    case CTL_Treble:
    case CTL_EQMemActiveItem: {
      NEED_OUT(1);
      if (!Ready()) return 0;
      // Signed fields go out as their raw byte, so a balance of -3 reads as 0xFD and the caller
      // has to cast it back. The last branch catches whatever is left: a code added to the case
      // labels above needs its own test here, or it returns activeEq.
      const BYTE* field = dwCode == CTL_SubSpkLevelA  ? reinterpret_cast<const BYTE*>(&st.subSpkLevelA)
                          : dwCode == CTL_SubSpkLevelB ? reinterpret_cast<const BYTE*>(&st.subSpkLevelB)
                          : dwCode == CTL_Balance      ? reinterpret_cast<const BYTE*>(&st.balance)
                          : dwCode == CTL_Fader        ? reinterpret_cast<const BYTE*>(&st.fader)
                          : dwCode == CTL_Loudness1    ? &st.loudness1
                          : dwCode == CTL_Loudness2    ? &st.loudness2
                          : dwCode == CTL_Bass         ? reinterpret_cast<const BYTE*>(&st.bass)
                          : dwCode == CTL_Mid          ? reinterpret_cast<const BYTE*>(&st.mid)
                          : dwCode == CTL_Treble       ? reinterpret_cast<const BYTE*>(&st.treble)
                                                       : &st.activeEq;
      out[0] = *field;
      return 1;
    }
    case CTL_Tone:
      NEED_OUT(3);
      if (!Ready()) return 0;
      out[0] = static_cast<BYTE>(st.bass);
      out[1] = static_cast<BYTE>(st.mid);
      out[2] = static_cast<BYTE>(st.treble);
      return 1;
    case CTL_EQMem:
      NEED_OUT(4);
      if (!Ready()) return 0;
      return GetEqMem(out);
    case CTL_AmpOption:
      NEED_OUT(1);
      out[0] = AmLoadByte(st.ampOption);
      return 1;
    default:
      RETAILMSG(1, (TEXT("Error: AudiomgrGet Undefined Control Code = %d\r\n"), dwCode));
      return 0;
  }
}

// ---- Exports ----------------------------------------------------------------------------

extern "C" {

const WCHAR* AudiomgrGetVersion(void) { return AUDIOMGR_VERSION; }

int AudiomgrOpen(void) {
  CAvMan& avman = CAvMan::Instance();
  return avman.Attach() ? avman.ControlOpen() : 0;
}

int AudiomgrClose(void) {
  CAvMan& avman = CAvMan::Instance();
  return avman.Attach() ? avman.ControlClose() : 0;
}

int AudiomgrSet(DWORD dwCode, void* pInBuffer, DWORD nInBufferSize) {
  CAvMan& avman = CAvMan::Instance();
  return avman.Attach() ? avman.Set(dwCode, pInBuffer, nInBufferSize) : 0;
}

int AudiomgrGet(DWORD dwCode, void* pOutBuffer, DWORD nOutBufferSize) {
  // The defaults need no shared state: setup reads them without opening.
  if (dwCode == CTL_Defaults) {
    if (!pOutBuffer || nOutBufferSize != AM_DEFAULTS_PAYLOAD) return 0;
    BYTE* out = static_cast<BYTE*>(pOutBuffer);
    // Byte 0 is an input although this is the output buffer: the caller puts the variant there. It
    // is read before BuildDefaults runs, and the record is written from AM_DEFAULTS_RECORD_OFFSET
    // on.
    CAvMan::BuildDefaults(reinterpret_cast<AVMAN_SETTINGS*>(out + AM_DEFAULTS_RECORD_OFFSET), out[0]);
    return 1;
  }
  CAvMan& avman = CAvMan::Instance();
  return avman.Attach() ? avman.Get(dwCode, pOutBuffer, nOutBufferSize) : 0;
}

}  // extern "C"

static BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Instance() builds the manager here if no export was used before; Detach then finds no shared
  // block and returns.
  if (reason == DLL_PROCESS_DETACH) CAvMan::Instance().Detach();
  return TRUE;
}
HU_DLL_MAIN(DllMain)
