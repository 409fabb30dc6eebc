// The exports of rdsengine: the library's whole boundary.
#include "rdsengine.h"

#include <string.h>

#include <atomic>
#include <new>

#include "RdsIst.h"
#include "RdsManager.h"

namespace {

// Holds what the last Init decided and starts FALSE, so before the first Init the exports give
// their disabled answer. It is atomic because it can be read on one thread while another is inside
// Init. DeInit leaves it as it is.
std::atomic<BOOL> g_bRdsEnabled{FALSE};

BOOL Enabled() { return g_bRdsEnabled.load(); }

// The manager, or NULL after logging that it is missing.
CRdsManager* Manager(LPCWSTR name) {
  if (!g_pRdsMan) RETAILMSG(1, (TEXT("ERROR: %s: g_pRdsMan == NULL\r\n"), name));
  return g_pRdsMan;
}

// The manager while it is initialised and started (what every getter needs).
CRdsManager* Running(LPCWSTR name) {
  CRdsManager* man = Manager(name);
  // A manager that exists but is not running also gives NULL, but without a log line; only a
  // missing one is logged.
  return man && man->IsRunning() ? man : NULL;
}

// The AF manager of an initialised manager, for the calls that log nothing.
CAfManager* SilentAfMan() {
  // The global is copied once, so the test and the member access use the same pointer.
  CRdsManager* man = g_pRdsMan;
  return man ? man->m_pAfMan : NULL;
}

// Does not ask for a running manager, so the network pool and the tuner callbacks can be used
// between Init and RdsStart. A manager without an AF manager gives NULL with no log line.
CAfManager* AfMan(LPCWSTR name) {
  CRdsManager* man = Manager(name);
  return man ? man->m_pAfMan : NULL;
}

// Shared body of the TP, TA and M/S getters; the pointer to member names the confirmer to ask. The
// output is cleared before anything else is tested, so a disabled library answers 1 with 0, and a
// stopped manager or an unconfirmed flag answers 0 with 0.
int FlagGetter(LPCWSTR name, BYTE* out, BOOL fast, CRdsTransactorFlag* CRdsManager::*which) {
  if (!out) return 0;
  *out = 0;
  if (!Enabled()) return 1;
  CRdsManager* man = Running(name);
  // The member pointer may be applied only after the manager is known to be there.
  if (!man || !(man->*which)) return 0;
  // The confirmer writes a DWORD, so it needs a full-width variable; handing it the caller's
  // single byte would overwrite what lies behind it.
  DWORD value = 0;
  if (!(man->*which)->Get(fast, &value)) return 0;
  *out = static_cast<BYTE>(value);
  return 1;
}

// Differs from FlagGetter in leaving the output alone when no manager runs: the caller must look
// at the result before using the value.
int PtyGetter(LPCWSTR name, BYTE* pty, BOOL fast) {
  if (!pty) return 0;
  if (!Enabled()) {
    *pty = 0;
    return 1;
  }
  CRdsManager* man = Running(name);
  if (!man || !man->m_pTransPty) return 0;
  return man->m_pTransPty->GetPty(fast, pty);
}

// Takes no name because it logs nothing: a missing, stopped or incomplete manager is simply
// answered with 0.
int PiGetter(WORD* pi, BOOL fast) {
  if (!pi) return 0;
  if (!Enabled()) {
    *pi = 0;
    return 1;
  }
  CRdsManager* man = g_pRdsMan;
  if (!man || !man->IsRunning() || !man->m_pAfMan) return 0;
  return man->m_pAfMan->GetPi(fast, pi);
}

// While disabled this reports 1 without calling fn, so output arguments such as the frequency and
// the name keep what the caller had in them. The lambdas may capture by reference because fn runs
// before this returns.
template <class Fn>
int PoolCall(LPCWSTR name, Fn fn) {
  if (!Enabled()) return 1;
  CAfManager* af = AfMan(name);
  return af ? fn(af) : 0;
}

// Answers 0 while disabled, unlike PoolCall, since the callback has not been stored. The null test
// comes in as a flag because each callback has its own pointer type, and it is looked at after the
// manager so that a missing manager is logged either way.
template <class Fn>
int Register(LPCWSTR name, BOOL isNull, Fn fn) {
  if (!Enabled()) return 0;
  CAfManager* af = AfMan(name);
  if (!af || isNull) return 0;
  return fn(af);
}

}  // namespace

int Rdsengine_Init(RDS_INIT_OPTION option) {
  if (option == RDS_INIT_DISABLED) {
    // Only the flag changes here. The interrupt side and a manager from an earlier Init stay in
    // place, and the next enabling Init picks them up again.
    g_bRdsEnabled.store(FALSE);
    return 1;
  }
  g_bRdsEnabled.store(TRUE);
  // A further Init (also after Init(0) or DeInit) completes what is missing
  // and starts nothing twice.
  if (!RdsIST_Started() && !RdsIST_Init()) {
    g_bRdsEnabled.store(FALSE);
    return 0;
  }
  // The non-throwing form turns a failed allocation into a result of 0; an exception must not
  // leave through a C export.
  if (!g_pRdsMan) g_pRdsMan = new (std::nothrow) CRdsManager();
  if (!g_pRdsMan) return 0;
  return g_pRdsMan->Init(option);
}

// The library stays enabled: until the next Init, its calls find no
// manager and say so.
int Rdsengine_DeInit(void) {
  if (!Enabled()) return 1;
  if (g_pRdsMan) {
    CRdsManager* man = g_pRdsMan;
    // The manager is shut down before the interrupt side, the reverse of Init. The global is
    // cleared before the delete, so that a call arriving afterwards finds NULL and not a freed
    // object.
    BOOL ended = man->DeInit();
    g_pRdsMan = NULL;
    // Threads that did not end still use it: it is left to them.
    if (ended) delete man;
  }
  // The result is that of the interrupt side alone; manager threads that did not end show only in
  // the object being kept.
  return RdsIST_DeInit();
}

int Rdsengine_RdsStart(DWORD freq, int afAllowed) {
  if (!Enabled()) return 1;
  // Asks for the manager and not for a running one, because a stopped manager must be reachable to
  // be started.
  CRdsManager* man = Manager(TEXT("Rdsengine_RdsStart"));
  return man ? man->Start(freq, afAllowed) : 0;
}

int Rdsengine_RdsStop(void) {
  if (!Enabled()) return 1;
  CRdsManager* man = Manager(TEXT("Rdsengine_RdsStop"));
  return man ? man->Stop() : 0;
}

int Rdsengine_ConfigureAf(int afOn, int regionalOn, BYTE sensitivity, int everyCycle, int jumpFlag) {
  if (!Enabled()) return 1;
  CRdsManager* man = g_pRdsMan;
  // Initialised is enough, started is not needed, so the settings can be made before RdsStart.
  if (!man || !man->IsInit() || !man->m_pAfMan) return 0;
  man->m_pAfMan->ConfigureAf(afOn, regionalOn, sensitivity, everyCycle, jumpFlag);
  return 1;
}

int Rdsengine_ConfigureTa(int on) {
  if (!Enabled()) return 1;
  CRdsManager* man = g_pRdsMan;
  if (!man || !man->IsInit()) return 0;
  man->SetTaOn(on);
  return 1;
}

int Rdsengine_ConfigureEon(int on) {
  if (!Enabled()) return 1;
  CRdsManager* man = g_pRdsMan;
  if (!man || !man->IsInit()) return 0;
  man->SetEonOn(on);
  return 1;
}

int Rdsengine_QuitEonTa(void) {
  if (!Enabled()) return 1;
  CAfManager* af = SilentAfMan();
  return af ? af->QuitEon() : 0;
}

int Rdsengine_CheckEonTaActive(void) {
  if (!Enabled()) return 1;
  CAfManager* af = SilentAfMan();
  return af ? af->IsEonListening() : 0;
}

int Rdsengine_GetPi(WORD* pi) { return PiGetter(pi, FALSE); }
int Rdsengine_GetFastPi(WORD* pi) { return PiGetter(pi, TRUE); }

int Rdsengine_CheckNewPsReady(void) {
  // Answers 0 where the commands answer 1: a caller polling a disabled library is not told to
  // fetch a name.
  if (!Enabled()) return 0;
  CRdsManager* man = Running(TEXT("Rdsengine_CheckNewPsReady"));
  return man && man->m_pAfMan ? man->m_pAfMan->CheckNewPs() : 0;
}

int Rdsengine_GetPs(char* ps, BYTE len) {
  if (!ps) return 0;
  if (!Enabled()) {
    // The disabled path clears exactly the caller's len bytes, so it also accepts a buffer shorter
    // than a name.
    memset(ps, 0, len);
    return 1;
  }
  CRdsManager* man = Running(TEXT("Rdsengine_GetPs"));
  // The AF manager is not told the length, so a short buffer has to be refused here: a len of 7
  // gives 0 and leaves the buffer untouched, 8 passes.
  if (!man || !man->m_pAfMan || len < RDS_PS_LEN) return 0;
  return man->m_pAfMan->GetPs(ps);
}

int Rdsengine_GetTp(BYTE* tp) { return FlagGetter(TEXT("Rdsengine_GetTp"), tp, FALSE, &CRdsManager::m_pTransTp); }
int Rdsengine_GetFastTp(BYTE* tp) { return FlagGetter(TEXT("Rdsengine_GetFastTp"), tp, TRUE, &CRdsManager::m_pTransTp); }
int Rdsengine_GetTa(BYTE* ta) { return FlagGetter(TEXT("Rdsengine_GetTa"), ta, FALSE, &CRdsManager::m_pTransTa); }
int Rdsengine_GetMS(BYTE* ms) { return FlagGetter(TEXT("Rdsengine_GetMS"), ms, FALSE, &CRdsManager::m_pTransMs); }
int Rdsengine_GetFastMS(BYTE* ms) { return FlagGetter(TEXT("Rdsengine_GetFastMS"), ms, TRUE, &CRdsManager::m_pTransMs); }

int Rdsengine_GetCt(CT_TIME* time, CT_DATE* date) {
  // Answers 0 and not 1, because neither structure is filled and a caller must not take them for a
  // clock.
  if (!Enabled()) return 0;
  CRdsManager* man = Running(TEXT("Rdsengine_GetCt"));
  if (!man || !man->m_pTransCt) return 0;
  return man->m_pTransCt->Get(time, date);
}

int Rdsengine_RequestCtNotification(void) {
  if (!Enabled()) return 1;
  CRdsManager* man = Running(TEXT("Rdsengine_RequestCtNotification"));
  if (!man || !man->m_pTransCt) return 0;
  return man->m_pTransCt->Notify();
}

int Rdsengine_CheckNewRtReady(void) {
  if (!Enabled()) return 0;
  CRdsManager* man = Running(TEXT("Rdsengine_CheckNewRtReady"));
  return man && man->m_pTransRt ? man->m_pTransRt->CheckNew() : 0;
}

int Rdsengine_GetRt(char* rt, BYTE len) {
  if (!rt) return 0;
  if (!Enabled()) {
    memset(rt, 0, len);
    return 1;
  }
  CRdsManager* man = Running(TEXT("Rdsengine_GetRt"));
  // The text is copied as a fixed 64 bytes with no length passed on, so a len of 63 is refused
  // before the copy.
  if (!man || !man->m_pTransRt || len < RDS_RT_LEN) return 0;
  return man->m_pTransRt->Get(rt);
}

int Rdsengine_GetPty(BYTE* pty) { return PtyGetter(TEXT("Rdsengine_GetPty"), pty, FALSE); }
int Rdsengine_GetFastPty(BYTE* pty) { return PtyGetter(TEXT("Rdsengine_GetFastPty"), pty, TRUE); }

int Rdsengine_LoadNetworkPool(BYTE bands, BYTE presets, int reset) {
  return PoolCall(TEXT("Rdsengine_LoadNetworkPool"),
                  [&](CAfManager* af) { return af->LoadNetworkPool(bands, presets, reset); });
}

int Rdsengine_SaveNetworkPool(void) {
  return PoolCall(TEXT("Rdsengine_SaveNetworkPool"), [](CAfManager* af) { return af->SaveNetworkPool(); });
}

int Rdsengine_ReleaseNetwork(void) {
  return PoolCall(TEXT("Rdsengine_ReleaseNetwork"), [](CAfManager* af) { return af->ReleaseNetwork(); });
}

int Rdsengine_LoadBandNetwork(DWORD index, DWORD* freq, char* ps) {
  return PoolCall(TEXT("Rdsengine_LoadBandNetwork"), [&](CAfManager* af) { return af->LoadBandNetwork(index, freq, ps); });
}

int Rdsengine_SaveBandNetwork(DWORD index) {
  return PoolCall(TEXT("Rdsengine_SaveBandNetwork"), [&](CAfManager* af) { return af->SaveBandNetwork(index); });
}

int Rdsengine_LoadPresetNetwork(DWORD index, DWORD* freq, char* ps) {
  return PoolCall(TEXT("Rdsengine_LoadPresetNetwork"),
                  [&](CAfManager* af) { return af->LoadPresetNetwork(index, freq, ps); });
}

int Rdsengine_SavePresetNetwork(DWORD index) {
  return PoolCall(TEXT("Rdsengine_SavePresetNetwork"), [&](CAfManager* af) { return af->SavePresetNetwork(index); });
}

int Rdsengine_GetPresetNetworkInfo(DWORD index, DWORD* freq, char* ps) {
  return PoolCall(TEXT("Rdsengine_GetPresetNetworkInfo"),
                  [&](CAfManager* af) { return af->GetPresetNetworkInfo(index, freq, ps); });
}

int Rdsengine_ResetPresetNetwork(DWORD index) {
  return PoolCall(TEXT("Rdsengine_ResetPresetNetwork"), [&](CAfManager* af) { return af->ResetPresetNetwork(index); });
}

int Rdsengine_SetStandAloneMode(int on, DWORD bandIdx) {
  RETAILMSG(1, (TEXT("Rdsengine_SetStandAloneMode Called: bOn=%d, bandIdx=%d\r\n"), on, static_cast<int>(bandIdx)));
  if (!Enabled()) return 1;
  return Manager(TEXT("Rdsengine_SetStandAloneMode")) ? 1 : 0;
}

int Rdsengine_RegisterCallBackFuncCtNotification(PFN_RDS_CT_NOTIFY pfn) {
  if (!Enabled()) return 0;
  CRdsManager* man = Manager(TEXT("Rdsengine_RegisterCallBackFuncCtNotification"));
  // Does its own checks instead of using Register, because this callback is kept by the clock
  // confirmer and not by the AF manager.
  if (!man || !man->m_pTransCt || !pfn) return 0;
  man->m_pTransCt->SetCallback(pfn);
  return 1;
}

int Rdsengine_RegisterTunerFuncLevelChk(PFN_TUNER_LEVEL_CHK pfn) {
  // The tuner callbacks can be registered only after an enabling Init; before it Register returns
  // 0 and the pointer is dropped.
  return Register(TEXT("Rdsengine_RegisterTunerFuncLevelChk"), !pfn, [&](CAfManager* af) { return af->RegisterLevelChk(pfn); });
}

int Rdsengine_RegisterTunerFuncAfChk(PFN_TUNER_AF_CHK pfn) {
  return Register(TEXT("Rdsengine_RegisterTunerFuncAfChk"), !pfn, [&](CAfManager* af) { return af->RegisterAfChk(pfn); });
}

int Rdsengine_RegisterTunerFuncAfSearch(PFN_TUNER_AF_SEARCH pfn) {
  return Register(TEXT("Rdsengine_RegisterTunerFuncAfSearch"), !pfn, [&](CAfManager* af) { return af->RegisterAfSearch(pfn); });
}

int Rdsengine_RegisterTunerFuncAfChg(PFN_TUNER_AF_CHG pfn) {
  return Register(TEXT("Rdsengine_RegisterTunerFuncAfChg"), !pfn, [&](CAfManager* af) { return af->RegisterAfChg(pfn); });
}

int Rdsengine_RegisterTunerFuncAfChgEnd(PFN_TUNER_AF_CHG_END pfn) {
  return Register(TEXT("Rdsengine_RegisterTunerFuncAfChgEnd"), !pfn, [&](CAfManager* af) { return af->RegisterAfChgEnd(pfn); });
}

int Rdsengine_RegisterTunerFuncPiSearchStart(PFN_TUNER_PI_SEARCH_START pfn) {
  return Register(TEXT("Rdsengine_RegisterTunerFuncPiSearchStart"), !pfn,
                  [&](CAfManager* af) { return af->RegisterPiSearchStart(pfn); });
}
