// rdsengine: RDS decoding, alternative-frequency following and the network
// pool, for the radio front-end. Every export returns a 32-bit int.
#pragma once

#include <windows.h>

// EXTERN_C keeps C++ name decoration off the exports, so they can be looked up by their plain
// names.
#define RDSENGINE_API EXTERN_C DLLEXPORT

// Argument of Rdsengine_Init.
typedef DWORD RDS_INIT_OPTION;
// Any other value enables the library and is handed on to the manager's Init.
#define RDS_INIT_DISABLED 0
#define RDS_INIT_NORMAL 1
#define RDS_INIT_NO_NETWORK_FILE 32

// Local time of the received clock.
typedef struct {
  BYTE hour;    // 0-23
  BYTE minute;  // 0-59
} CT_TIME;
// Both structures go by value to the clock callback, so a change of size breaks a front-end built
// with the old layout.
static_assert(sizeof(CT_TIME) == 2, "CT_TIME is 2 bytes");

// Local date of the received clock; all 0 when the Modified Julian Day is 0.
typedef struct {
  // 2024 is held as 124; the byte reaches as far as 2155.
  BYTE year;     // years since 1900
  BYTE month;    // 1-12
  BYTE day;      // 1-31
  BYTE weekday;  // 1-7, 1 = Monday
} CT_DATE;
static_assert(sizeof(CT_DATE) == 4, "CT_DATE is 4 bytes");

// Callbacks of the front-end. Frequencies are in the tuner's units (FM in
// 10 kHz, LF/MF in kHz).
typedef int (*PFN_RDS_CT_NOTIFY)(CT_TIME time, CT_DATE date);
typedef int (*PFN_TUNER_LEVEL_CHK)(BYTE* level);
// In these units an FM frequency of 9780 is 97.80 MHz.
typedef int (*PFN_TUNER_AF_CHK)(DWORD freq, BYTE* level);
typedef int (*PFN_TUNER_AF_SEARCH)(DWORD* freqs, BYTE count, BYTE* levels, int keep);
typedef int (*PFN_TUNER_AF_CHG)(DWORD freq, int flag);
typedef int (*PFN_TUNER_AF_CHG_END)(int flag);
typedef int (*PFN_TUNER_PI_SEARCH_START)(WORD pi);

// Comes before the other calls and may be repeated. 1 also answers the disabling option.
RDSENGINE_API int Rdsengine_Init(RDS_INIT_OPTION option);
RDSENGINE_API int Rdsengine_DeInit(void);
RDSENGINE_API int Rdsengine_RdsStart(DWORD freq, int afAllowed);
RDSENGINE_API int Rdsengine_RdsStop(void);
RDSENGINE_API int Rdsengine_ConfigureAf(int afOn, int regionalOn, BYTE sensitivity, int everyCycle, int jumpFlag);
RDSENGINE_API int Rdsengine_ConfigureTa(int on);
RDSENGINE_API int Rdsengine_ConfigureEon(int on);
RDSENGINE_API int Rdsengine_QuitEonTa(void);
RDSENGINE_API int Rdsengine_CheckEonTaActive(void);
// The value getters for PI, TP, TA, M/S and PTY return 1 with a value of 0 while the library is
// disabled, so 1 alone does not prove reception.
RDSENGINE_API int Rdsengine_GetPi(WORD* pi);
RDSENGINE_API int Rdsengine_GetFastPi(WORD* pi);
RDSENGINE_API int Rdsengine_CheckNewPsReady(void);
// While enabled, len must be at least 8; the name fills exactly that and leaves no room for a
// terminator.
RDSENGINE_API int Rdsengine_GetPs(char* ps, BYTE len);
RDSENGINE_API int Rdsengine_GetTp(BYTE* tp);
RDSENGINE_API int Rdsengine_GetFastTp(BYTE* tp);
RDSENGINE_API int Rdsengine_GetTa(BYTE* ta);
RDSENGINE_API int Rdsengine_GetMS(BYTE* ms);
RDSENGINE_API int Rdsengine_GetFastMS(BYTE* ms);
RDSENGINE_API int Rdsengine_GetCt(CT_TIME* time, CT_DATE* date);
RDSENGINE_API int Rdsengine_RequestCtNotification(void);
RDSENGINE_API int Rdsengine_CheckNewRtReady(void);
// While enabled, len must be at least 64.
RDSENGINE_API int Rdsengine_GetRt(char* rt, BYTE len);
RDSENGINE_API int Rdsengine_GetPty(BYTE* pty);
RDSENGINE_API int Rdsengine_GetFastPty(BYTE* pty);
RDSENGINE_API int Rdsengine_LoadNetworkPool(BYTE bands, BYTE presets, int reset);
RDSENGINE_API int Rdsengine_SaveNetworkPool(void);
RDSENGINE_API int Rdsengine_ReleaseNetwork(void);
// Carries no length for ps, unlike GetPs. While disabled it returns 1 and leaves freq and ps
// untouched, so set them beforehand.
RDSENGINE_API int Rdsengine_LoadBandNetwork(DWORD index, DWORD* freq, char* ps);
RDSENGINE_API int Rdsengine_SaveBandNetwork(DWORD index);
RDSENGINE_API int Rdsengine_LoadPresetNetwork(DWORD index, DWORD* freq, char* ps);
RDSENGINE_API int Rdsengine_SavePresetNetwork(DWORD index);
RDSENGINE_API int Rdsengine_GetPresetNetworkInfo(DWORD index, DWORD* freq, char* ps);
RDSENGINE_API int Rdsengine_ResetPresetNetwork(DWORD index);
RDSENGINE_API int Rdsengine_SetStandAloneMode(int on, DWORD bandIdx);
// The registrations return 0 for a null pointer, while disabled and without a manager; register
// again after a DeInit and a new Init, which creates a new manager.
RDSENGINE_API int Rdsengine_RegisterCallBackFuncCtNotification(PFN_RDS_CT_NOTIFY pfn);
RDSENGINE_API int Rdsengine_RegisterTunerFuncLevelChk(PFN_TUNER_LEVEL_CHK pfn);
RDSENGINE_API int Rdsengine_RegisterTunerFuncAfChk(PFN_TUNER_AF_CHK pfn);
RDSENGINE_API int Rdsengine_RegisterTunerFuncAfSearch(PFN_TUNER_AF_SEARCH pfn);
RDSENGINE_API int Rdsengine_RegisterTunerFuncAfChg(PFN_TUNER_AF_CHG pfn);
RDSENGINE_API int Rdsengine_RegisterTunerFuncAfChgEnd(PFN_TUNER_AF_CHG_END pfn);
RDSENGINE_API int Rdsengine_RegisterTunerFuncPiSearchStart(PFN_TUNER_PI_SEARCH_START pfn);
