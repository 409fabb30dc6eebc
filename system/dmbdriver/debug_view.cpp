/*
 * Prints the driver's state as lines of debug text. DmbDebugView writes the two records first and
 * then passes the main and direct lists to ListView, which goes down through ensembles, services
 * and components. The scan and edit lists appear just as reference values. Nothing is changed, and
 * the lists are walked in place, so they must not change during the call.
 */
#include "debug_view.h"

#include <string.h>

namespace {

// A label of the broadcast, at most 16 bytes, as text.
void Label(const BYTE* label, char* out) {
  // A label may fill its 16 bytes and then has no terminator, so the output needs room for 17 and
  // gets one added.
  memcpy(out, label, 16);
  out[16] = 0;
}

void ListView(LPCWSTR name, const DmbList* list) {
  // A list that was not created yet is reported as none rather than followed.
  if (!list) {
    RETAILMSG(1, (TEXT("%s : none\r\n"), name));
    return;
  }
  const DMB_INFO& h = list->hdr;
  // The number of ensembles comes from the container, because the header's own field is not kept
  // up to date while a list is in use; Read fills it in on its copy.
  RETAILMSG(1, (TEXT("%s : no_esb = %d, tpeg = %d, video = %d, audio = %d, data = %d\r\n"), name,
                static_cast<int>(list->esb.size()), h.total_tpeg_num, h.total_vs_num, h.total_as_num, h.total_ds_num));
  RETAILMSG(1, (TEXT("    last : type = %d, video = %d, audio = %d, data = %d, tpeg = %d\r\n"), h.svc_type,
                h.last_video_idx, h.last_audio_idx, h.last_data_idx, h.last_tpeg_idx));
  char text[17];
  for (const DmbEnsemble& e : list->esb) {
    Label(e.rec.label, text);
    RETAILMSG(1, (TEXT("  esb %d : id = 0x%x, freq_idx = %d, label = %hs, no_svc = %d, vs/as/ds = %d/%d/%d\r\n"),
                  e.rec.index, e.rec.esb_id, e.rec.freq_idx, text, static_cast<int>(e.svc.size()), e.rec.vs_num,
                  e.rec.as_num, e.rec.ds_num));
    for (const DmbService& s : e.svc) {
      // The one text buffer is reused for service labels; the ensemble's line has been printed by
      // then.
      Label(s.rec.label, text);
      RETAILMSG(1, (TEXT("    svc %d : sid = 0x%x, label = %hs, sc_type = 0x%x, charset = 0x%x, info = 0x%x, ")
                    TEXT("no_cmp = %d, arch = %d\r\n"),
                    s.rec.index, s.rec.svc_id, text, s.rec.primary_sc_type, s.rec.flag_charset, s.rec.svc_info,
                    static_cast<int>(s.cmp.size()), s.rec.arch));
      for (const COMPONENT_INFO& c : s.cmp) {
        RETAILMSG(1, (TEXT("      cmp %d : user_app_type = %d, datalen = 0x%x, flag = 0x%x\r\n"), c.index,
                      c.user_app_type, c.user_app_datalen, c.user_app_flag));
      }
    }
  }
}

}  // namespace

void DmbDebugView(DmbState* st) {
  // The lines on the system record print from one copy, so they agree with each other even if a
  // task changes the record meanwhile.
  DMB_SYS_INFO s = DmbCopySys(st->sys);
  RETAILMSG(1, (TEXT("sys_info : sys_flag = 0x%x, boot_err = 0x%x, scan_freq_idx = %d, dmb_arch = %d\r\n"),
                s.sys_flag, s.boot_err, s.scan_freq_idx, s.dmb_arch));
  RETAILMSG(1, (TEXT("    tuning_state = 0x%x, rssi = %d, snr = %d, sdk_ver = 0x%x, volume = %d, cmd_err = %d\r\n"),
                s.dmb_tuning_state, static_cast<int>(s.dmb_rssi), s.dmb_snr, s.dmb_sdk_ver, s.dmb_volume,
                s.dmb_cmd_err));
  // These references are as fresh as the last SyncRefs, which the control call runs just before
  // this view.
  RETAILMSG(1, (TEXT("    ctrl = 0x%x, db_mode = %d, dmb_ptr = 0x%x, dmb_db = 0x%x, dmb_scan = 0x%x\r\n"), s.ctrl,
                s.db_mode, s.dmb_ptr, s.dmb_db, s.dmb_scan));
  RETAILMSG(1, (TEXT("    dmb_dirtune = 0x%x, dmb_edit = 0x%x, cur_esb = 0x%x, cur_svc = 0x%x\r\n"), s.dmb_dirtune,
                s.dmb_edit, s.cur_esb, s.cur_svc));
  const DMB_CTRL_INFO& c = st->ctrl;
  RETAILMSG(1, (TEXT("ctrl_info : db_path = %s\r\n"), c.db_path));
  RETAILMSG(1, (TEXT("    dmb_path = %s\r\n"), c.dmb_path));
  RETAILMSG(1, (TEXT("    dmb_msg_id = 0x%x, m_hwnd = 0x%x, drv_cnt = %d\r\n"), c.dmb_msg_id, c.m_hwnd, c.drv_cnt));
  RETAILMSG(1, (TEXT("    mtask = 0x%x, 0x%x, 0x%x, rxtask = 0x%x, 0x%x, 0x%x\r\n"), c.mtask_handle, c.mtask_qwr,
                c.mtask_qrd, c.rxtask_handle, c.rxtask_qwr, c.rxtask_qrd));
  RETAILMSG(1, (TEXT("    isr_handle = 0x%x, isr_event = 0x%x, isr_quit = %d, sys_intr = %d\r\n"), c.isr_handle,
                c.isr_event, c.isr_quit, c.sys_intr));
  ListView(TEXT("dmb_db"), st->lists[DMB_DB_MAIN].get());
  ListView(TEXT("dmb_dirtune"), st->lists[DMB_DB_DIRTUNE].get());
}
