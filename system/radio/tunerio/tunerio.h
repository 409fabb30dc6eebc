// tunerio: the AM/FM tuner through its stream driver RAD1:, for the radio
// front-end (which also hands TunerApi_CheckLevel, TunerApi_AfCheck,
// TunerApi_AfSearch, TunerApi_AfChange and TunerApi_AfChangeEnd to
// rdsengine). Every export returns a 32-bit int.
#pragma once

#include <windows.h>

#define TUNERIO_API EXTERN_C DLLEXPORT

TUNERIO_API int TunerApiOpen(DWORD variant, int flag);
TUNERIO_API int TunerApiClose(void);
TUNERIO_API int TunerApi_Tune(BYTE band, DWORD freq);
TUNERIO_API int TunerApi_Mute(DWORD on);
TUNERIO_API int TunerApi_TunerReset(void);
TUNERIO_API int TunerApi_GetSeekStopSens(BYTE* fm, BYTE* am);
TUNERIO_API int TunerApi_CheckSD(BYTE band, BYTE mode, BYTE* level, BYTE* fail);
TUNERIO_API int TunerApi_CheckLevel(BYTE* level);
TUNERIO_API int TunerApi_CheckStereo(void);
TUNERIO_API int TunerApi_AfCheck(DWORD freq, BYTE* level);
TUNERIO_API int TunerApi_AfSearch(DWORD* freqs, BYTE count, BYTE* levels, int keep);
TUNERIO_API int TunerApi_AfChange(DWORD freq, int flag);
TUNERIO_API int TunerApi_AfChangeEnd(void);
TUNERIO_API int TunerApi_ShakePll(int on);
TUNERIO_API int TunerApi_DBG_GetLastCheckSDStatus(BYTE* detector, BYTE* level, BYTE* quality1, BYTE* quality2,
                                                  BYTE* reached, BYTE* threshold, BYTE* tolerance1,
                                                  BYTE* tolerance2);
