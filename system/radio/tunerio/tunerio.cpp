// tunerio's exports: opening the tuner, tuning, mute, reset and the plain
// status reads. Station detection is in TunerSeek.cpp, the alternative-
// frequency calls in TunerAf.cpp.
#include "tunerio.h"

#include "TunerState.h"
#include "sysapi.h"

// One state for the whole library. The device handle starts as INVALID_HANDLE_VALUE, the value
// TunerIsOpen tests for, so every export that checks it returns 0 until TunerApiOpen succeeds.
TUNER_STATE g_tuner = {INVALID_HANDLE_VALUE, NULL, 0, 0, {}, 0, 0, {}};

BOOL TunerIsOpen() { return g_tuner.hDevice != INVALID_HANDLE_VALUE; }

// Waits up to five seconds. A missing mutex counts as a failed wait, so callers must ask Held()
// before they touch the chip.
CTunerLock::CTunerLock() : m_bHeld(FALSE) {
  DWORD r = g_tuner.hMutex ? WaitForSingleObject(g_tuner.hMutex, TUNERIO_MUTEX_WAIT) : WAIT_FAILED;
  // An owner that ended without releasing leaves it to us (abandoned).
  m_bHeld = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  if (!m_bHeld) RETAILMSG(1, (TEXT("ERROR: tunerio: TUNERIO_DLL not obtained (%d)\r\n"), static_cast<int>(r)));
}

CTunerLock::~CTunerLock() {
  if (m_bHeld) ReleaseMutex(g_tuner.hMutex);
}

// Ends an earlier session first, then loads the alignment bytes and tries the chip set-up up to
// five times. The result is 1 only if the set-up succeeded; otherwise the device is closed again.
int TunerApiOpen(DWORD variant, int flag) {
  TunerApiClose();
  HANDLE hDevice = CreateFile(TUNER_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (hDevice == INVALID_HANDLE_VALUE) return 0;
  g_tuner.hDevice = hDevice;
  // Created without owning it: when another process made it first, the
  // creation would not give it to us. It is then taken like in every call.
  g_tuner.hMutex = CreateMutex(NULL, FALSE, TUNERIO_MUTEX_NAME);
  BOOL ready = FALSE;
  {
    // The inner block releases the lock before the failure path below closes the device.
    CTunerLock lock;
    if (lock.Held()) {
      g_tuner.variant = variant;
      g_tuner.flag = flag;
      const WORD* addr = variant == TUNER_VARIANT_ALT ? TUNER_EEPROM_ADDR_V5 : TUNER_EEPROM_ADDR;
      for (int i = 0; i < TUNER_ALIGN_BYTES; i++) g_tuner.a[i] = TunerEepromRead(addr[i]);
      // Must follow the read loop, which would overwrite it. BandRegisters writes this byte to
      // register 14 for FM and low FM.
      if (GetLCIDNumber() == TUNER_LOCALE_FIXED_A18) g_tuner.a[18] = TUNER_A18_FIXED;
      for (int i = 0; i < TUNER_INIT_TRIES && !ready; i++) {
        ready = TunerInitChip();
        if (!ready) Sleep(TUNER_IOCTL_RETRY_MS);
      }
    }
  }
  if (!ready) {
    CloseHandle(g_tuner.hDevice);
    g_tuner.hDevice = INVALID_HANDLE_VALUE;
    return 0;
  }
  return 1;
}

int TunerApiClose(void) {
  if (g_tuner.hDevice != INVALID_HANDLE_VALUE) CloseHandle(g_tuner.hDevice);
  g_tuner.hDevice = INVALID_HANDLE_VALUE;
  if (g_tuner.hMutex) CloseHandle(g_tuner.hMutex);
  // With no mutex, CTunerLock fails at once instead of waiting on a closed handle.
  g_tuner.hMutex = NULL;
  return 1;
}

namespace {

// Registers 6, 11, 13, 14, 15 and 7 of each band, written before its tune record.
BOOL BandRegisters(BYTE band) {
  const BYTE* a = g_tuner.a;
  static const BYTE kRegs[6] = {6, 11, 13, 14, 15, 7};
  BYTE v[6];
  // FM and low FM differ only in registers 6 and 7, MW and LW only in register 6.
  switch (band) {
    case TUNER_BAND_FM:
      v[0] = a[7], v[1] = a[13], v[2] = a[16], v[3] = a[18], v[4] = a[20], v[5] = a[9];
      break;
    case TUNER_BAND_LOWFM:
      v[0] = a[27], v[1] = a[13], v[2] = a[16], v[3] = a[18], v[4] = a[20], v[5] = a[28];
      break;
    case TUNER_BAND_MW:
      v[0] = a[8], v[1] = a[14], v[2] = a[17], v[3] = a[19], v[4] = a[21], v[5] = a[9];
      break;
    default:  // LW
      v[0] = a[30], v[1] = a[14], v[2] = a[17], v[3] = a[19], v[4] = a[21], v[5] = a[9];
      break;
  }
  for (int i = 0; i < 6; i++) {
    if (!TunerRegSet(TUNER_MODE_WRITE, kRegs[i], v[i])) return FALSE;
  }
  return TRUE;
}

BOOL SetTune(BYTE band, DWORD freq) {
  // No band is a success that leaves the chip alone.
  if (band == TUNER_BAND_NONE) return TRUE;
  if (band > TUNER_BAND_NONE) {
    RETAILMSG(1, (TEXT("ERROR: SetTune: Undefined BAND! \r\n")));
    return FALSE;
  }
  // The band's registers go first; if one fails, the tune record is not sent.
  if (!BandRegisters(band)) return FALSE;
  BYTE rec[6];
  TunerTuneRecord(g_tuner.a, band, g_tuner.variant, freq, rec);
  return TunerGroupRegSet(TUNER_MODE_TUNE, 0, rec, 6);
}

}  // namespace

int TunerApi_Tune(BYTE band, DWORD freq) {
  if (!TunerIsOpen()) return 0;
  // Kept even if the lock or the write fails, so that TunerApi_TunerReset returns to the station
  // last asked for.
  g_tuner.lastBand = band;
  g_tuner.lastFreq = freq;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  return SetTune(band, freq);
}

int TunerApi_Mute(DWORD on) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  for (int i = 0; i < TUNER_MUTE_TRIES; i++) {
    if (TunerRegSet(TUNER_MODE_WRITE, TUNER_REG_MUTE, on ? TUNER_MUTE_ON : 0)) return 1;
    Sleep(TUNER_IOCTL_RETRY_MS);
  }
  return 0;
}

int TunerApi_TunerReset(void) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  // Neither result is passed on: 1 means only that the device was open and the lock obtained.
  TunerInitChip();
  SetTune(g_tuner.lastBand, g_tuner.lastFreq);
  return 1;
}

// Answers from the bytes loaded at opening, without asking the chip. Either pointer may be null.
int TunerApi_GetSeekStopSens(BYTE* fm, BYTE* am) {
  if (!TunerIsOpen()) return 0;
  if (fm) *fm = g_tuner.a[22];
  if (am) *am = g_tuner.a[23];
  return 1;
}

int TunerApi_CheckLevel(BYTE* level) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  // Cleared first, so a failed status read leaves 0 and not an old level.
  if (level) *level = 0;
  TUNER_STATUS st;
  if (!TunerRegGet(&st)) return 0;
  if (level) *level = st.s[1];
  return 1;
}

// 0 means no stereo, but also a closed device, no lock or a failed read.
int TunerApi_CheckStereo(void) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  TUNER_STATUS st;
  if (!TunerRegGet(&st)) return 0;
  return (st.s[3] & TUNER_S3_STEREO) ? 1 : 0;
}

int TunerApi_ShakePll(int on) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  const BYTE* a = g_tuner.a;
  if (on) {
    // Keeps the top bit of a[1] and sets bit 3: 0x9C gives 0x88. Switching off writes registers 1
    // and 2 only.
    TunerRegSet(TUNER_MODE_TUNE, 1, static_cast<BYTE>((a[1] & 0x80) | 8));
    TunerRegSet(TUNER_MODE_TUNE, 2, 166);
    TunerRegSet(TUNER_MODE_TUNE, 3, static_cast<BYTE>(TunerFmAlign(a, 10000)));
  } else {
    TunerRegSet(TUNER_MODE_TUNE, 1, 44);
    TunerRegSet(TUNER_MODE_TUNE, 2, 36);
  }
  return 1;
}

int TunerApi_DBG_GetLastCheckSDStatus(BYTE* detector, BYTE* level, BYTE* quality1, BYTE* quality2, BYTE* reached,
                                      BYTE* threshold, BYTE* tolerance1, BYTE* tolerance2) {
  if (!TunerIsOpen()) return 0;
  // The order here is the order of the bytes in dbg; null outputs are skipped.
  BYTE* out[8] = {detector, level, quality1, quality2, reached, threshold, tolerance1, tolerance2};
  for (int i = 0; i < 8; i++) {
    if (out[i]) *out[i] = g_tuner.dbg[i];
  }
  return 1;
}
