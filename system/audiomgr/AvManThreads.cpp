// The two worker threads of the audio manager: the source-change thread,
// which holds back quick changes of the main source until they settle, and
// the amplifier thread, which starts, checks, watches and restarts the
// amplifier.
#include <string.h>

#include "AvMan.h"
#include "AvManNotify.h"
#include "AvManSound.h"

namespace {

const DWORD kAmpPowerOnWaitMs = 50;
const DWORD kAmpControlRetryMs = 1000;
const DWORD kAmpControlWaitMs = 10;
const DWORD kAmpUnmuteWaitMs = 3000;
const DWORD kAmpMonitorMs = 5000;
const DWORD kAmpRestartMs = 5000;

}  // namespace

BOOL CAvMan::PostSrcMsg(BYTE kind, const BYTE src[5]) {
  CThreadwithMsgQ* q = m_pCmdFilter;
  if (!q) return FALSE;
  AM_SRC_MSG msg;
  msg.kind = kind;
  memcpy(msg.audioSource, src, sizeof(msg.audioSource));
  return q->WriteMsgQ(&msg);
}

// ---- Source-change thread ------------------------------------------------------

DWORD CAvMan::Thrd_SrcSetCmdFilter(void* pArg, HANDLE hStop) {
  CAvMan* self = static_cast<CAvMan*>(pArg);
  if (!self) return 0;
  CThreadwithMsgQ* q = self->m_pCmdFilter;
  if (!q) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::Thrd_SrcSetCmdFilter: pCmdFilter == NULL! \r\n")));
    return 0;
  }
  enum { DISABLED, IDLE, WAITING } state = DISABLED;
  AM_SRC_MSG pending = {};
  for (;;) {
    AM_SRC_MSG msg = {};
    int got = q->ReadMsgQ(&msg, state == WAITING ? CMDFILTER_QUIET_MS : INFINITE, hStop);
    if (got == -2) return 0;
    if (state == WAITING) {
      if (got == -1) {
        // Quiet for the whole time: the last change stands.
        self->ApplySource(pending.audioSource, FALSE, FALSE);
        state = IDLE;
        continue;
      }
      if (got != 1) {
        state = IDLE;
        continue;
      }
      switch (msg.kind) {
        case SRCMSG_FILTERED:
          pending = msg;
          break;
        case SRCMSG_ENABLE:
          break;
        case SRCMSG_APPLY:
          self->ApplySource(msg.audioSource, FALSE, FALSE);
          state = IDLE;
          break;
        case SRCMSG_DISABLE:
          state = DISABLED;
          break;
        case SRCMSG_QUIT:
          return 0;
        default:
          state = IDLE;
          break;
      }
      continue;
    }
    if (got != 1) continue;
    if (msg.kind >= SRCMSG_QUIT) return 0;
    if (state == DISABLED) {
      if (msg.kind == SRCMSG_ENABLE) state = IDLE;
      continue;
    }
    switch (msg.kind) {
      case SRCMSG_APPLY:
        self->ApplySource(msg.audioSource, FALSE, FALSE);
        break;
      case SRCMSG_FILTERED: {
        // The old main source goes silent at once; the new one is applied
        // when the changes have settled.
        BYTE muted[5];
        memcpy(muted, msg.audioSource, sizeof(muted));
        muted[AM_SRC_MAIN] = AUDIOSRC_NONE;
        if (self->ApplySource(muted, FALSE, FALSE)) {
          pending = msg;
          state = WAITING;
        }
        break;
      }
      case SRCMSG_DISABLE:
        state = DISABLED;
        break;
      default:
        break;
    }
  }
}

// ---- Amplifier thread --------------------------------------------------------------

BOOL CAvMan::StartAmpThread() {
  EnterCriticalSection(&m_csAmp);
  // A thread of an earlier start that has not ended yet is waited for
  // again: there is never a second one.
  BOOL ok = m_ampThread.Stop(AM_THREAD_STOP_WAIT_MS, TRUE);
  if (ok) {
    m_ampAttempts = 0;
    m_ampGeneration = InterlockedIncrement(&m_pShared->workers.ampGeneration);
    ok = m_ampThread.Start(Thrd_AmpStart, this);
  }
  LeaveCriticalSection(&m_csAmp);
  if (!ok) RETAILMSG(1, (TEXT("Error: Can't CreateThread Thrd_AmpStart! \r\n")));
  return ok;
}

// With bEveryProcess, an amplifier thread another process started ends
// too, at its next step.
BOOL CAvMan::StopAmpThread(BOOL bEveryProcess) {
  if (!m_pShared) return TRUE;
  EnterCriticalSection(&m_csAmp);
  if (bEveryProcess) InterlockedIncrement(&m_pShared->workers.ampGeneration);
  // The caller may be the thread the amplifier thread is sending its
  // notices to: it answers them while it waits.
  BOOL ok = m_ampThread.Stop(AM_THREAD_STOP_WAIT_MS, TRUE);
  LeaveCriticalSection(&m_csAmp);
  if (!ok) RETAILMSG(1, (TEXT("ERROR: CAvMan::StopAmpThread: Thrd_AmpStart did not end!\r\n")));
  return ok;
}

DWORD CAvMan::Thrd_AmpStart(void* pArg, HANDLE hStop) {
  static_cast<CAvMan*>(pArg)->RunAmpThread(hStop);
  return 0;
}

void CAvMan::RunAmpThread(HANDLE hStop) {
  const LONG generation = m_ampGeneration;
  AM_SHARED* shared = m_pShared;
  CAMP_Base* amp = m_pAmp;
  // Each wait, and each step after it, first makes sure that this thread
  // is still the amplifier's.
  auto live = [&] {
    return AmLoad(shared->workers.ampGeneration) == generation && WaitForSingleObject(hStop, 0) == WAIT_TIMEOUT;
  };
  auto wait = [&](DWORD ms) { return CWorker::Wait(hStop, ms) && live(); };
  if (!amp) return;

  for (;;) {
    if (!live()) return;
    if (++m_ampAttempts > AMP_START_ATTEMPTS) {
      RETAILMSG(1, (TEXT("CAvMan::Thrd_AmpStart Start -> NG: It must be system error!\r\n")));
      m_ampAttempts = 0;
      return;
    }
    amp->SetOption(AmLoadByte(shared->settings.ampOption) == 1 ? 1 : 0);
    if (amp->PowerOn()) {
      if (!wait(kAmpPowerOnWaitMs)) return;
      BOOL started = amp->ControlStart();
      if (!started) {
        RETAILMSG(1, (TEXT("CAvMan::Thrd_AmpStart ControlStart Fail!->One more Retry in 1 sec\r\n")));
        if (!wait(kAmpControlRetryMs)) return;
        started = amp->ControlStart();
        if (!started) RETAILMSG(1, (TEXT("CAvMan::Thrd_AmpStart ControlStart Fail!\r\n")));
      }
      if (started) {
        if (!wait(kAmpControlWaitMs)) return;
        if (!amp->WorkingCheck()) {
          RETAILMSG(1, (TEXT("CAvMan::Thrd_AmpStart WorkingCheck Fail!\r\n")));
        } else {
          AmNotifyConductor(MICOM_SWITCH_AMP_RUNNING, 1);
          if (!wait(kAmpUnmuteWaitMs)) return;
          if (!amp->MuteOff()) {
            RETAILMSG(1, (TEXT("CAvMan::Thrd_AmpStart MuteOff Fail!\r\n")));
          } else {
            if (ThxActive(shared)) {
              THXAMP_SetVolume(AmLoadByte(shared->settings.volumeStep));
              THXAMP_SetMute(FALSE);
            }
            // The amplifier's readiness and the fade-in of the source set
            // before it are one step under the audio lock. A source step of
            // the source-change thread running beside them took the
            // amplifier for stopped (no fade-in), then cleared the channels'
            // force that this step had set as it ended: this step's source
            // then counted as applied already, and the sound stayed off.
            {
              AM_LOCK(lock);
              if (!live()) return;
              RefreshRegs();
              m_ampAttempts = 0;
              AmStore(shared->control.ampRunning, 1);
              if (AmLoad(shared->control.srcApplied)) {
                for (CChannel* ch : m_pCh) AmStore(ch->State()->force, 1);
                ApplyStoredSource(TRUE, TRUE);
              }
            }
            while (amp->Monitor()) {
              if (!wait(kAmpMonitorMs)) return;
            }
            RETAILMSG(1, (TEXT("CAvMan::Amp Monitoring found the NG!->Amp Restart...\r\n")));
            for (CChannel* ch : m_pCh) ch->SetMute(MUTE_FORCE, TRUE, ch->Source(), FALSE);
          }
        }
      }
    }
    if (!live()) return;
    amp->PowerOff();
    if (!wait(kAmpRestartMs)) return;
  }
}

BOOL CAvMan::AmpStop() {
  AmStore(m_pShared->control.ampRunning, 0);
  if (ThxActive(m_pShared)) THXAMP_SetMute(TRUE);
  if (!m_pAmp) return FALSE;
  if (!m_pAmp->MuteOn()) RETAILMSG(1, (TEXT("CAvMan::AmpStop MuteOn Fail!\r\n")));
  Sleep(30);
  AmNotifyConductor(MICOM_SWITCH_AMP_RUNNING, 0);
  Sleep(20);
  if (!m_pAmp->ControlStop()) RETAILMSG(1, (TEXT("CAvMan::AmpStop ControlStop Fail!\r\n")));
  Sleep(50);
  if (!m_pAmp->PowerOff()) {
    RETAILMSG(1, (TEXT("CAvMan::AmpStop PowerOff Fail!\r\n")));
    return FALSE;
  }
  return TRUE;
}
