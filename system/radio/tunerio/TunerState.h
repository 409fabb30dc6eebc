// The library's state (one per process) and its inner calls: the driver's
// I/O controls with their retries, the register records, the chip set-up.
#pragma once

#include <windows.h>

#include "tunerdef.h"

struct TUNER_STATE {
  HANDLE hDevice;  // INVALID_HANDLE_VALUE while closed
  HANDLE hMutex;
  DWORD variant;
  int flag;
  BYTE a[TUNER_ALIGN_BYTES];  // alignment bytes a0-a31
  BYTE lastBand;
  DWORD lastFreq;
  BYTE dbg[8];  // of the last station-detect check
};

extern TUNER_STATE g_tuner;

BOOL TunerIsOpen();

// Holds TUNERIO_DLL for one scope: other processes' calls wait.
class CTunerLock {
 public:
  CTunerLock();
  ~CTunerLock();
  CTunerLock(const CTunerLock&) = delete;
  CTunerLock& operator=(const CTunerLock&) = delete;
  BOOL Held() const { return m_bHeld; }

 private:
  BOOL m_bHeld;
};

// Driver calls, each tried up to 20 times 10 ms apart.
BOOL TunerRegSet(BYTE mode, BYTE reg, BYTE value);
BOOL TunerGroupRegSet(BYTE mode, BYTE start, const BYTE* values, BYTE count);
BOOL TunerRegGet(TUNER_STATUS* pStatus);
// 0 when the EEPROM cannot be read.
BYTE TunerEepromRead(WORD address);

// Alignment for an FM (87.50-108.00 MHz) or low-FM (65.00-74.00 MHz)
// frequency, interpolated between the calibration points.
int TunerFmAlign(const BYTE a[TUNER_ALIGN_BYTES], DWORD freq);
int TunerLowFmAlign(const BYTE a[TUNER_ALIGN_BYTES], DWORD freq);
// Registers 0-5 of the tune record of a band; FALSE for an undefined band.
BOOL TunerTuneRecord(const BYTE a[TUNER_ALIGN_BYTES], BYTE band, DWORD variant, DWORD freq, BYTE rec[6]);
// The FM tune record that the AF calls send with their own mode.
BOOL TunerAfWrite(DWORD freq, BYTE mode);

// The chip's set-up registers (library state: variant, flag, alignment).
BOOL TunerInitChip();
