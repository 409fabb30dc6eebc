/*
 * Reads the tuned ensemble from the chip into a list record, going down from the ensemble to its
 * services and their components. Each count is checked before it sizes a vector. A failed ensemble
 * or service read ends the whole read, while failed user-application data only blanks the
 * components of that service.
 */
#include "scan_info.h"

namespace {

bool ReadUserApps(NxChip* chip, DmbService* s) {
  bool ok = true;
  for (DWORD i = 0; i < s->cmp.size(); i++) {
    COMPONENT_INFO& c = s->cmp[i];
    if (chip->Get_UserApp_Num(s->rec.svc_id, i, &c)) {
      RETAILMSG(1, (TEXT("Err -> Nx2g_Get_Userapp_Num fail : idx = %d\r\n"), i));
      // The remaining components are still read, but the false result makes the caller blank them
      // all.
      ok = false;
      continue;
    }
    if (!(c.user_app_flag & 0x10)) {
      c.user_app_type = 0;
      c.user_app_datalen = 0;
      continue;
    }
    if ((c.user_app_flag & 0x0F) > 1) {
      RETAILMSG(1, (TEXT("DMB_Get_Scan_Userapp_Info : under development\r\n")));
      RETAILMSG(1, (TEXT("DMB_Get_Scan_Userapp_Info : max user_app_info = %d\r\n"), c.user_app_flag & 0x0F));
    }
    // The loop tests bit 0x80 before its first read, so a value left here could skip the read.
    c.user_app_datalen = 0;
    int tries = 0;
    while (!(c.user_app_datalen & 0x80)) {
      if (tries > 0) Sleep(10);
      // Allows 200 reads with 10 ms between them, about 2 seconds for one component.
      if (tries++ >= 200) {
        RETAILMSG(1, (TEXT("Err -> DMB_Get_Scan_Userapp_Info failed : time out\r\n")));
        return false;
      }
      if (chip->Get_UserApp_Info(s->rec.svc_id, i, &c)) {
        RETAILMSG(1, (TEXT("Err -> DMB_Get_Scan_Userapp_Info failed : idx = %d\r\n"), i));
        return false;
      }
    }
  }
  return ok;
}

}  // namespace

bool DmbReadScanChannelInfo(NxChip* chip, DWORD freq_idx, DmbEnsemble* esb) {
  if (!esb->svc.empty()) {
    RETAILMSG(1, (TEXT("Err -> DMB_Get_Scan_Channel_Info : esb->svc must be NULL\r\n")));
    return false;
  }
  esb->rec.abbrform = 0;
  esb->rec.freq_idx = static_cast<BYTE>(freq_idx);
  if (chip->Get_Ensemble_Info(&esb->rec) || chip->Get_Ensemble_Label(&esb->rec)) return false;
  if (esb->rec.no_svc == 0) {
    RETAILMSG(1, (TEXT("Err -> list_alloc_service_info : no_svc is zero\r\n")));
    return false;
  }
  // The counts size the records and the commands sent for them: one beyond
  // what the air can carry is a read gone wrong.
  if (esb->rec.no_svc > DMB_MAX_ENSEMBLE_SERVICES) {
    RETAILMSG(1, (TEXT("Err -> list_alloc_service_info : no_svc = %d, more than an ensemble carries\r\n"),
                  esb->rec.no_svc));
    return false;
  }
  esb->svc.resize(esb->rec.no_svc);
  for (DWORD i = 0; i < esb->svc.size(); i++) {
    DmbService& s = esb->svc[i];
    s.rec.index = static_cast<WORD>(i);
    if (chip->Get_Service_Info(i, &s.rec) || chip->Get_Service_Label(i, &s.rec)) {
      // Services already read are dropped too, so the caller never sees a partial list.
      esb->svc.clear();
      return false;
    }
    if (s.rec.no_cmp > DMB_MAX_SERVICE_COMPONENTS) {
      RETAILMSG(1, (TEXT("Err -> list_alloc_component_info : no_cmp = %d, more than a service carries\r\n"),
                    s.rec.no_cmp));
      esb->svc.clear();
      return false;
    }
    s.cmp.assign(s.rec.no_cmp, COMPONENT_INFO{});
    if (!ReadUserApps(chip, &s)) {
      // The service stays listed with its component count; only the contents are reset.
      for (COMPONENT_INFO& c : s.cmp) c = COMPONENT_INFO{};
    }
    // Numbered last because the reset above also wipes the index.
    for (DWORD k = 0; k < s.cmp.size(); k++) s.cmp[k].index = static_cast<WORD>(k);
  }
  DmbClassifyEnsemble(esb);
  return true;
}
