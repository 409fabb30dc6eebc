/*
 * Controls one TDA7419 through a register shadow in the shared state. Setters code a value, and
 * SetCmd stores it in the shadow before writing it to the chip. A failed write schedules a worker
 * that later sends the whole shadow again, which brings the chip back in step. Volume, loudness
 * and tone also keep their current level in the shadow, as the start of the next ramp. A second
 * worker fades in the extra outputs, and a shared generation number lets any process end that
 * fade.
 */
#include "AP_TDA7419.h"

#include <stdlib.h>

#include "ChipIo.h"
#include "DebugLog.h"

namespace {

const BYTE kInitRegs[TDA7419_REGS] = {0x02, 0x40, 0xF6, 0xFF, 0x80, 0x80, 0x80, 0x82, 0xE4,
                                      0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0x00, 0x1F, 0xFE};
// Registers 9 and 15 start differently on the two chips; the chip index (front 0, rear 1) selects
// the value that Initialize puts over the common table.
const BYTE kInitR9[2] = {0xF7, 0xFF};
const BYTE kInitR15[2] = {0x16, 0x7F};

enum : BYTE {
  REG_INPUT = 0,
  REG_LOUDNESS = 1,
  REG_MUTE = 2,
  REG_VOLUME = 3,
  REG_TREBLE = 4,
  REG_MID = 5,
  REG_BASS = 6,
  REG_SECOND_INPUT = 7,
  REG_SUB_MODE = 8,
  REG_LEFT = 10,
  REG_RIGHT = 11,
  REG_SPK_FIRST = 12,
  REG_SPK_SECOND = 13,
  REG_SUB_LEVEL = 15,
};

const DWORD kRefreshDelayMs = 1000;
// The fade covers -75 + 15 * 5 = 0 dB in 15 waits of 100 ms, about 1.5 seconds. Changing one of
// these values alone moves the end level away from 0 dB.
const int kSecFadeStartDb = -75;
const int kSecFadeStepDb = 5;
const int kSecFadeSteps = 15;
const DWORD kSecFadeStepMs = 100;

// The editions whose navigation and player inputs have the lower gains.
BOOL LowGainEdition(LONG code) { return code == 0 || code == 1 || code == 0x22 || code == 0x23; }

}  // namespace

// Any index other than front or rear leaves the shadow pointer NULL, and the register operations
// then fail through Undefined. For those two, pShared must not be NULL.
CAP_TDA7419::CAP_TDA7419(int nIndex, HANDLE hDev, AM_SHARED* pShared)
    : CAP_Base(nIndex, hDev, pShared),
      m_pShadow((nIndex == AP_INDEX_FRONT || nIndex == AP_INDEX_REAR) ? &pShared->tda7419[nIndex] : NULL) {
  InitializeCriticalSection(&m_csRefresh);
  InitializeCriticalSection(&m_csSecFade);
}

// The fade ends first because its writes can fail and schedule a refresh. m_bClosing then keeps a
// new refresh thread from starting. The refresh worker is stopped outside m_csRefresh, since it
// enters that section itself before it ends.
CAP_TDA7419::~CAP_TDA7419() {
  EnterCriticalSection(&m_csSecFade);
  m_secFade.Stop(AM_THREAD_STOP_WAIT_MS);
  LeaveCriticalSection(&m_csSecFade);
  EnterCriticalSection(&m_csRefresh);
  m_bClosing = TRUE;
  LeaveCriticalSection(&m_csRefresh);
  m_refresh.Stop(AM_THREAD_STOP_WAIT_MS);
  DeleteCriticalSection(&m_csSecFade);
  DeleteCriticalSection(&m_csRefresh);
}

// Levels from 0 to 15 dB code as themselves and negative ones as 16 plus the attenuation: -1 gives
// 17 and -79 gives 95 (0x5F).
BYTE CAP_TDA7419::Attenuation(int dB) {
  dB = ClampInt(dB, -79, 15);
  return static_cast<BYTE>(dB >= 0 ? dB : 16 - dB);
}

// Anything below -79 dB becomes 0x7F instead of being clamped: -79 gives 0x5F, but -80 gives 0x7F.
BYTE CAP_TDA7419::SpeakerAttenuation(int dB) { return dB < -79 ? 0x7F : Attenuation(dB); }

// Zero and cuts code as their size, boosts as 16 more: -15 gives 15, 0 gives 0 and 15 gives 31.
// The code stays within five bits, which leaves the upper bits to Ramp.
BYTE CAP_TDA7419::ToneCode(int v) {
  v = ClampInt(v, -15, 15);
  return static_cast<BYTE>(v <= 0 ? -v : v + 16);
}

BOOL CAP_TDA7419::Undefined(const WCHAR* pszWhere) {
  RETAILMSG(1, (TEXT("ERROR: CAP_TDA7419::%s: Undefined channel = %d\r\n"), pszWhere, m_nIndex));
  return FALSE;
}

BOOL CAP_TDA7419::SetCmd(BYTE reg, BYTE value) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  // The shadow takes the value before the write, so the refresh after a failure delivers the value
  // that did not get through.
  m_pShadow->regs[reg] = value;
  const BOOL front = m_nIndex == AP_INDEX_FRONT;
  BYTE buf[2] = {reg, value};
  return ChipIoctl(m_hDev, front ? IOCTL_TDA7419_F_REG_SET : IOCTL_TDA7419_R_REG_SET, buf, sizeof(buf), NULL, 0, NULL,
                   front ? TEXT("ERROR: DeviceIoControl IOCTL_TDA7419_F_REG_SET Error #[%d/%d]: 0X%0X\r\n")
                         : TEXT("ERROR: DeviceIoControl IOCTL_TDA7419_R_REG_SET Error #[%d/%d]: 0X%0X\r\n"),
                   [&](int attempt) {
                     CAmDebugLog::Append(front ? "F%d|" : "R%d|", attempt);
                     ScheduleRefresh(kRefreshDelayMs);
                   });
}

// The buffer holds the first register number (0), the register values in order, and their count in
// its last byte. The failure callback only logs, so scheduling a refresh is left to the caller, as
// in Initialize.
BOOL CAP_TDA7419::GroupWrite(const BYTE* regs, const char* marker) {
  const BOOL front = m_nIndex == AP_INDEX_FRONT;
  BYTE buf[TDA7419_GROUP_SIZE];
  buf[0] = 0;
  memcpy(buf + 1, regs, TDA7419_REGS);
  buf[TDA7419_GROUP_SIZE - 1] = TDA7419_REGS;
  return ChipIoctl(m_hDev, front ? IOCTL_TDA7419_F_GROUPREG_SET : IOCTL_TDA7419_R_GROUPREG_SET, buf, sizeof(buf),
                   NULL, 0, NULL,
                   front ? TEXT("ERROR: DeviceIoControl IOCTL_TDA7419_F_GROUPREG_SET Error #[%d/%d]: 0X%0X\r\n")
                         : TEXT("ERROR: DeviceIoControl IOCTL_TDA7419_R_GROUPREG_SET Error #[%d/%d]: 0X%0X\r\n"),
                   [&](int attempt) { CAmDebugLog::Append(marker, front ? 'F' : 'R', attempt); });
}

// The gains reach at most 12, so they fit the four-bit field in which SetInput and SetSecondInput
// place them.
int CAP_TDA7419::GetInputGain(BYTE source) {
  const LONG code = AmLoad(m_pShared->buyerCode);
  switch (source) {
    case 0:
    case 17:
    case 19:
    case 20:
      return 6;
    case 1:
      return 2;
    case 2:
      return 9;
    case 32:
      if (LowGainEdition(code)) return 9;
      return code == 0x722 ? 10 : 6;
    case 33:
    case 34:
      return LowGainEdition(code) ? 9 : 12;
    case 81:
      return 3;
    default:
      return 0;
  }
}

BOOL CAP_TDA7419::Initialize() {
  if (!m_pShadow) return Undefined(TEXT("Initialize"));
  BYTE regs[TDA7419_REGS];
  memcpy(regs, kInitRegs, sizeof(regs));
  regs[9] = kInitR9[m_nIndex];
  regs[REG_SUB_LEVEL] = kInitR15[m_nIndex];
  // The shadow is filled before the group write, so a refresh after a failure sends these start
  // values.
  memcpy(m_pShadow->regs, regs, sizeof(regs));
  AmStore(m_pShadow->curVolume, -79);
  m_pShadow->curBass = m_pShadow->curMid = m_pShadow->curTreble = m_pShadow->curLoudness = 0;
  AmStore(m_pShadow->muted, 0);
  BOOL ok = GroupWrite(regs, "%cG%d|");
  if (!ok) ScheduleRefresh(kRefreshDelayMs);
  return ok;
}

BOOL CAP_TDA7419::SetInput(BYTE source) {
  BYTE input = source == AUDIOSRC_SUB ? 1 : 2;
  // The input sits in the low bits and the gain from bit 3 up: input 2 with gain 6 gives 2 | 48 =
  // 0x32. SetSecondInput adds 0x80 to the same coding, giving 0xB2.
  return SetCmd(REG_INPUT, static_cast<BYTE>(input | (GetInputGain(source) & 0x0F) << 3));
}

BOOL CAP_TDA7419::SetSecondInput(BYTE source) {
  BYTE input = source == AUDIOSRC_SUB ? 1 : 2;
  return SetCmd(REG_SECOND_INPUT, static_cast<BYTE>(input | (GetInputGain(source) & 0x0F) << 3 | 0x80));
}

BOOL CAP_TDA7419::SetSecondInputPlain(BYTE source) {
  // No gain is coded here, and the input numbers differ from SetSecondInput: 0x83 for
  // AUDIOSRC_SUB, 0x84 for other sources.
  return SetCmd(REG_SECOND_INPUT, static_cast<BYTE>((source == AUDIOSRC_SUB ? 3 : 4) | 0x80));
}

// Muting writes the mute register, waits, then lowers the volume; unmuting restores the volume
// before it releases the mute. curVolume is left alone, so it still holds the level to return to.
BOOL CAP_TDA7419::Mute(BOOL bOn) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  BOOL ok;
  if (bOn) {
    ok = SetCmd(REG_MUTE, 0xF4);
    Sleep(5);
    ok &= SetCmd(REG_VOLUME, Attenuation(-79));
    AmStore(m_pShadow->muted, 1);
  } else {
    ok = SetCmd(REG_VOLUME, Attenuation(AmLoad(m_pShadow->curVolume)));
    ok &= SetCmd(REG_MUTE, 0xF9);
    AmStore(m_pShadow->muted, 0);
  }
  return ok;
}

// The order of writes is that of Mute, but without the 5 ms wait and with other mute register
// values.
BOOL CAP_TDA7419::QuickMute(BOOL bOn) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  BOOL ok;
  if (bOn) {
    ok = SetCmd(REG_MUTE, 0xF0);
    AmStore(m_pShadow->muted, 1);
    ok &= SetCmd(REG_VOLUME, Attenuation(-79));
  } else {
    ok = SetCmd(REG_VOLUME, Attenuation(AmLoad(m_pShadow->curVolume)));
    ok &= SetCmd(REG_MUTE, 0xF1);
    AmStore(m_pShadow->muted, 0);
  }
  return ok;
}

BOOL CAP_TDA7419::SetVolume(int dB, BOOL bNoRamp) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  dB = ClampInt(dB, -79, 15);
  if (AmLoad(m_pShadow->muted)) {
    // While muted the level is only remembered; unmuting writes it to the chip.
    AmStore(m_pShadow->curVolume, dB);
    return TRUE;
  }
  BOOL ok = TRUE;
  if (!bNoRamp && AmLoad(m_pShared->srcAppliedCopy)) {
    // Clicks are avoided by 2 dB steps, 1 ms apart.
    int cur = ClampInt(AmLoad(m_pShadow->curVolume), -79, 15);
    // The loop stops within 2 dB of the target and the write after it lands exactly, so the ramp
    // cannot overshoot. From -20 to -13 it writes -18, -16, -14 and then -13.
    while (abs(dB - cur) > 2) {
      cur += dB > cur ? 2 : -2;
      ok &= SetCmd(REG_VOLUME, Attenuation(cur));
      AmStore(m_pShadow->curVolume, cur);
      Sleep(1);
    }
  }
  ok &= SetCmd(REG_VOLUME, Attenuation(dB));
  AmStore(m_pShadow->curVolume, dB);
  return ok;
}

BOOL CAP_TDA7419::SetLevelB(int v) {
  // The range of -14 to 14 is shifted down by 6 dB to -20 to 8: v = 0 means -6 dB, coded as 22.
  return SetCmd(REG_SUB_LEVEL, Attenuation(ClampInt(v, -14, 14) - 6));
}

BOOL CAP_TDA7419::SetBalance(int leftDb, int rightDb) {
  BOOL ok = SetCmd(REG_LEFT, SpeakerAttenuation(leftDb));
  ok &= SetCmd(REG_RIGHT, SpeakerAttenuation(rightDb));
  return ok;
}

BOOL CAP_TDA7419::SetSubMode(BYTE mode) {
  if (mode > 3) return FALSE;
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  // Only the two low bits change and the others come from the shadow: 0xE4 with mode 2 gives 0xE6.
  return SetCmd(REG_SUB_MODE, static_cast<BYTE>((m_pShadow->regs[REG_SUB_MODE] & ~0x03) | mode));
}

// Loudness and tone move 3 units a step, 1 ms apart, once a source plays.
BOOL CAP_TDA7419::Ramp(signed char* pCur, int target, BYTE reg, BYTE bits) {
  // Loudness is put in directly and so must not be negative, which SetLoudness ensures. The tones
  // add their register's bits to the tone code: mid at 5 gives 21 | 0x40 = 0x55.
  auto code = [&](int v) { return reg == REG_LOUDNESS ? static_cast<BYTE>(0x60 | v) : static_cast<BYTE>(ToneCode(v) | bits); };
  BOOL ok = TRUE;
  if (AmLoad(m_pShared->srcAppliedCopy)) {
    int cur = *pCur;
    // From 0 to 8 this writes 3 and 6, and the write after the loop brings the 8.
    while (abs(target - cur) > 3) {
      cur += target > cur ? 3 : -3;
      ok &= SetCmd(reg, code(cur));
      *pCur = static_cast<signed char>(cur);
      Sleep(1);
    }
  }
  ok &= SetCmd(reg, code(target));
  *pCur = static_cast<signed char>(target);
  return ok;
}

BOOL CAP_TDA7419::SetLoudness(int v) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  return Ramp(&m_pShadow->curLoudness, ClampInt(v, 0, 15), REG_LOUDNESS, 0);
}

BOOL CAP_TDA7419::SetBass(int v) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  return Ramp(&m_pShadow->curBass, ClampInt(v, -15, 15), REG_BASS, 0x00);
}

BOOL CAP_TDA7419::SetMid(int v) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  return Ramp(&m_pShadow->curMid, ClampInt(v, -15, 15), REG_MID, 0x40);
}

BOOL CAP_TDA7419::SetTreble(int v) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  return Ramp(&m_pShadow->curTreble, ClampInt(v, -15, 15), REG_TREBLE, 0x80);
}

BOOL CAP_TDA7419::RefreshAllRegs() {
  if (!m_pShadow) return Undefined(TEXT("RefreshAllRegs"));
  BYTE regs[TDA7419_REGS];
  memcpy(regs, m_pShadow->regs, sizeof(regs));
  if (GroupWrite(regs, "%cR%d|")) return TRUE;
  RETAILMSG(1, (TEXT("->Fail!\r\n")));
  return FALSE;
}

// ---- Delayed full refresh ------------------------------------------------------

// Each write error moves the refresh to a second after it, so a burst of
// errors gives one refresh a second after the last.
void CAP_TDA7419::ScheduleRefresh(DWORD dwDelayMs) {
  EnterCriticalSection(&m_csRefresh);
  m_dwRefreshDue = GetTickCount() + dwDelayMs;
  // A running worker needs no restart, because it reads the due time again after each wait.
  if (!m_bRefreshActive && !m_bClosing) {
    // A thread that has decided to end is out of the way within a moment.
    m_refresh.Stop(AM_THREAD_STOP_WAIT_MS);
    if (m_refresh.Start(ThrdAllRegRefresh, this)) m_bRefreshActive = TRUE;
    else RETAILMSG(1, (TEXT("ERROR: Can't CreateThread ThrdAllRegRefresh.\r\n")));
  }
  LeaveCriticalSection(&m_csRefresh);
}

DWORD CAP_TDA7419::ThrdAllRegRefresh(void* pArg, HANDLE hStop) {
  CAP_TDA7419* self = static_cast<CAP_TDA7419*>(pArg);
  for (;;) {
    DWORD due = self->m_dwRefreshDue;
    // The signed difference stays right when the tick counter wraps: a due time of 100 seen 100
    // ticks before the wrap leaves 200.
    LONG left = static_cast<LONG>(due - GetTickCount());
    if (left > 0) {
      if (!CWorker::Wait(hStop, static_cast<DWORD>(left))) break;
      // The due time may have moved during the wait, so it is checked again before refreshing.
      continue;
    }
    self->RefreshAllRegs();
    CAmDebugLog::Append("Thrd7419Refresh CH=%d!\n", self->m_nIndex);
    EnterCriticalSection(&self->m_csRefresh);
    // An error during the refresh asks for another one.
    BOOL again = self->m_dwRefreshDue != due;
    if (!again) self->m_bRefreshActive = FALSE;
    LeaveCriticalSection(&self->m_csRefresh);
    if (!again) return 0;
  }
  // A stop request drops the pending refresh, but the flag still has to be cleared.
  EnterCriticalSection(&self->m_csRefresh);
  self->m_bRefreshActive = FALSE;
  LeaveCriticalSection(&self->m_csRefresh);
  return 0;
}

// ---- Extra outputs -------------------------------------------------------------

BOOL CAP_TDA7419::SetSpeakerOutputs(BOOL bFirstOff, BOOL bSecondOff, BOOL bFade) {
  if (!m_pShadow) return Undefined(TEXT("SetCmd"));
  EnterCriticalSection(&m_csSecFade);
  // The running fade-in of these outputs ends first, here and in every
  // other process that may run one.
  InterlockedIncrement(&m_pShared->workers.secFadeGeneration[m_nIndex]);
  m_secFade.Stop(AM_THREAD_STOP_WAIT_MS);
  // Both outputs go to -79 dB first, and those to be switched off get 0x7F after a pause of 1 ms.
  BOOL ok = SetCmd(REG_SPK_FIRST, Attenuation(-79));
  ok &= SetCmd(REG_SPK_SECOND, Attenuation(-79));
  Sleep(1);
  if (bFirstOff) ok &= SetCmd(REG_SPK_FIRST, 0x7F);
  if (bSecondOff) ok &= SetCmd(REG_SPK_SECOND, 0x7F);
  if (bFade) {
    if (!bFirstOff || !bSecondOff) {
      // These fields must be set before Start, because the thread copies them as it begins; the
      // previous fade has already been told to stop.
      m_bSecFadeFirst = !bFirstOff;
      m_bSecFadeSecond = !bSecondOff;
      m_lSecFadeGeneration = AmLoad(m_pShared->workers.secFadeGeneration[m_nIndex]);
      if (!m_secFade.Start(ThrdSecVolFadeIn, this)) {
        RETAILMSG(1, (TEXT("ERROR: Can't CreateThread ThrdSecVolFadeIn.\r\n")));
        ok = FALSE;
      }
    }
  } else {
    // Without a fade the outputs that stay on go straight to 0 dB.
    if (!bFirstOff) ok &= SetCmd(REG_SPK_FIRST, Attenuation(0));
    if (!bSecondOff) ok &= SetCmd(REG_SPK_SECOND, Attenuation(0));
  }
  LeaveCriticalSection(&m_csSecFade);
  return ok;
}

DWORD CAP_TDA7419::ThrdSecVolFadeIn(void* pArg, HANDLE hStop) {
  CAP_TDA7419* self = static_cast<CAP_TDA7419*>(pArg);
  const BOOL first = self->m_bSecFadeFirst, second = self->m_bSecFadeSecond;
  const LONG generation = self->m_lSecFadeGeneration;
  LONG& current = self->m_pShared->workers.secFadeGeneration[self->m_nIndex];
  auto write = [&](int dB) {
    // The generation is compared before each step, so a later SetSpeakerOutputs in any process for
    // this chip ends the fade. m_csSecFade could not do that, as it covers this object only.
    if (AmLoad(current) != generation) return FALSE;
    if (first) self->SetCmd(REG_SPK_FIRST, Attenuation(dB));
    if (second) self->SetCmd(REG_SPK_SECOND, Attenuation(dB));
    return TRUE;
  };
  int dB = kSecFadeStartDb;
  if (!write(dB)) return 0;
  for (int i = 0; i < kSecFadeSteps; i++) {
    // The wait fails when a stop is requested, and the outputs then stay at the level reached.
    if (!CWorker::Wait(hStop, kSecFadeStepMs)) return 0;
    dB += kSecFadeStepDb;
    if (!write(dB)) return 0;
  }
  return 0;
}
