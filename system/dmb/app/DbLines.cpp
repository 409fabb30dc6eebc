/*
 * Turns raw driver records into display text. The functions append to the caller's list and do not
 * clear it, so several records can be printed in a row. Add formats one line, while Label and Path
 * first bound the fixed-size text fields, which may lack a terminator. Ensemble_Lines is the
 * nested case: it walks the services and has Component_Lines decode each one's type word, with
 * data types named by Dscty_Name. Addresses held in the records are printed as numbers and not
 * followed.
 */
#include "DbLines.h"

#include <string.h>

namespace {

// The arguments pass through a variable argument list, so nothing converts them to suit the
// format. Each must match its specifier, and a CString has to be cast to LPCWSTR by the caller.
template <class... A>
void Add(DbLines* out, LPCWSTR format, A... args) {
  CString line;
  line.Format(format, args...);
  out->push_back(line);
}

// A label of at most 16 bytes, up to its terminator, from the system code
// page.
CString Label(const BYTE (&bytes)[16]) {
  // The 17th byte stays zero, so a label that fills all 16 bytes still ends.
  char text[17] = {};
  memcpy(text, bytes, 16);
  WCHAR wide[17] = {};
  // Length -1 converts up to and including the terminator. Sixteen single-byte characters plus the
  // terminator just fill the 17 places, and double-byte text needs fewer. If the conversion is
  // refused, the zeroed buffer gives an empty label.
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 17);
  return CString(wide);
}

// A path field of fixed size, up to its terminator.
CString Path(const WCHAR* chars, size_t n) {
  size_t len = 0;
  while (len < n && chars[len]) len++;
  // With no terminator in the field the length is n, so the text is the whole field and nothing
  // behind it is read.
  return CString(chars, static_cast<int>(len));
}

// Copies four bytes instead of casting the pointer, so p needs no alignment, but at least four
// bytes must be readable there.
DWORD Word(const BYTE* p) {
  DWORD v;
  memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Values are printed undecoded. Words with %08x keep their leading zeros, so a sys_flag of 1 reads
// 0x00000001, while a dmb_sdk_ver of 1 reads 0x1.
void Sys_Info_Lines(const DMB_SYS_INFO& r, DbLines* out) {
  Add(out, TEXT("sys_flag = 0x%08x"), r.sys_flag);
  Add(out, TEXT("boot_err = 0x%08x"), r.boot_err);
  Add(out, TEXT("scan_freq_idx=%d"), r.scan_freq_idx);
  Add(out, TEXT("dmb_arch = %d"), r.dmb_arch);
  Add(out, TEXT("dmb_tuning_state = 0x%08x"), r.dmb_tuning_state);
  Add(out, TEXT("dmb_rssi = %d"), r.dmb_rssi);
  Add(out, TEXT("dmb_snr = %d"), r.dmb_snr);
  Add(out, TEXT("dmb_sdk_ver = 0x%x"), r.dmb_sdk_ver);
  Add(out, TEXT("dmb_volume = %d"), r.dmb_volume);
  Add(out, TEXT("dmb_record_rdptr = 0x%x"), r.dmb_record_rdptr);
  Add(out, TEXT("tpeg_arch = %d"), r.tpeg_arch);
  Add(out, TEXT("tpeg_tuning_state = 0x%08x"), r.tpeg_tuning_state);
  Add(out, TEXT("tpeg_rssi = %d"), r.tpeg_rssi);
  Add(out, TEXT("tpeg_snr = %d"), r.tpeg_snr);
  Add(out, TEXT("tpeg_sdk_ver = 0x%x"), r.tpeg_sdk_ver);
  Add(out, TEXT("ctrl = 0x%x"), r.ctrl);
  Add(out, TEXT("dma = 0x%x"), r.dma);
  Add(out, TEXT("hw = 0x%x"), r.hw);
  Add(out, TEXT("db_mode  = %d"), r.db_mode);
  Add(out, TEXT("dmb_ptr  = 0x%x"), r.dmb_ptr);
  Add(out, TEXT("dmb_db   = 0x%x"), r.dmb_db);
  Add(out, TEXT("dmb_scan = 0x%x"), r.dmb_scan);
  Add(out, TEXT("dmb_dirtune = 0x%x"), r.dmb_dirtune);
  Add(out, TEXT("dmb_edit = 0x%x"), r.dmb_edit);
  Add(out, TEXT("cur_esb = 0x%x"), r.cur_esb);
  Add(out, TEXT("cur_svc = 0x%x"), r.cur_svc);
  Add(out, TEXT("tpeg_esb = 0x%x"), r.tpeg_esb);
  Add(out, TEXT("tpeg_svc = 0x%x"), r.tpeg_svc);
  Add(out, TEXT("tpeg_sid : 0x%x"), r.tpeg_sid);
  Add(out, TEXT("tpeg_pkt_rate = %d"), r.tpeg_pkt_rate);
  Add(out, TEXT("tpeg_pkt_cnt = 0x%x"), r.tpeg_pkt_cnt);
}

void Ctrl_Info_Lines(const DMB_CTRL_INFO& r, DbLines* out) {
  // The temporary CString from Path lives until the end of this statement, so the pointer stays
  // valid while Add formats the line. Keeping that pointer for a later statement would leave it
  // dangling.
  Add(out, TEXT("db_path : %s"), static_cast<LPCWSTR>(Path(r.db_path, DMB_PATH_CHARS)));
  Add(out, TEXT("dmb_path : %s"), static_cast<LPCWSTR>(Path(r.dmb_path, DMB_PATH_CHARS)));
  Add(out, TEXT("tpeg_path : %s"), static_cast<LPCWSTR>(Path(r.tpeg_path, DMB_PATH_CHARS)));
  Add(out, TEXT("dmb_msg_id : 0x%x"), r.dmb_msg_id);
  Add(out, TEXT("m_hwnd : 0x%x"), r.m_hwnd);
  Add(out, TEXT("tpeg_hwnd : 0x%x"), r.tpeg_hwnd);
  // The label differs from the field's name: this line shows the member reserved.
  Add(out, TEXT("mon_hwnd : 0x%x"), r.reserved);
  Add(out, TEXT("mtask_handle : 0x%x"), r.mtask_handle);
  Add(out, TEXT("mtask_qwr : 0x%x"), r.mtask_qwr);
  Add(out, TEXT("mtask_qrd : 0x%x"), r.mtask_qrd);
  Add(out, TEXT("rxtask_handle : 0x%x"), r.rxtask_handle);
  Add(out, TEXT("rxtask_qwr : 0x%x"), r.rxtask_qwr);
  Add(out, TEXT("rxtask_qrd : 0x%x"), r.rxtask_qrd);
  static const LPCWSTR kTpeg[7] = {TEXT("mtask_handle_tpeg : 0x%x"),  TEXT("mtask_qwr_tpeg : 0x%x"),
                                   TEXT("mtask_qrd_tpeg : 0x%x"),     TEXT("uxd_tpeg : 0x%x"),
                                   TEXT("rxtask_handle_tpeg : 0x%x"), TEXT("rxtask_qwr_tpeg : 0x%x"),
                                   TEXT("rxtask_qrd_tpeg : 0x%x")};
  // Names and handles are paired by position only, so index 3 prints as uxd_tpeg. Both arrays must
  // keep the same order and length.
  for (int i = 0; i < 7; i++) Add(out, kTpeg[i], r.tpeg_handles[i]);
  Add(out, TEXT("isr_handle : 0x%x"), r.isr_handle);
  Add(out, TEXT("isr_event : 0x%x"), r.isr_event);
  Add(out, TEXT("isr_quit : 0x%x"), r.isr_quit);
  Add(out, TEXT("sys_intr : 0x%x"), r.sys_intr);
  // Only the first four bytes of this field are shown, as with the two other cs_ fields below.
  Add(out, TEXT("cs_drv : 0x%x"), Word(r.cs_drv));
  Add(out, TEXT("drv_cnt : %d"), r.drv_cnt);
  Add(out, TEXT("cs_nx_api : 0x%x"), Word(r.cs_nx_api));
  Add(out, TEXT("cs_dmb_lib : 0x%x"), Word(r.cs_dmb_lib));
}

// Taking a reference to exactly six words makes the compiler refuse an array of another size. The
// meaning of each word rests on its index alone.
void Dma_Lines(const DWORD (&w)[6], DbLines* out) {
  Add(out, TEXT("config : 0x%x"), w[0]);
  Add(out, TEXT("size : %d"), w[1]);
  Add(out, TEXT("phy_addr : 0x%x"), w[2]);
  Add(out, TEXT("buff : 0x%x"), w[3]);
  Add(out, TEXT("dma_event : 0x%x"), w[4]);
  Add(out, TEXT("sys_intr : %d"), w[5]);
}

void Db_Header_Lines(const DMB_INFO& r, DbLines* out) {
  DWORD first;
  // Takes the record's first four bytes as they lie, whatever member is declared there, and shows
  // them as mem_ptr.
  memcpy(&first, &r, 4);
  Add(out, TEXT("mem_ptr : 0x%x"), first);
  Add(out, TEXT("total_tpeg_num = %d"), r.total_tpeg_num);
  Add(out, TEXT("total_vs_num = %d"), r.total_vs_num);
  Add(out, TEXT("total_as_num = %d"), r.total_as_num);
  Add(out, TEXT("total_ds_num = %d"), r.total_ds_num);
  Add(out, TEXT("last_video_idx = %d"), r.last_video_idx);
  Add(out, TEXT("last_audio_idx = %d"), r.last_audio_idx);
  Add(out, TEXT("last_data_idx = %d"), r.last_data_idx);
  Add(out, TEXT("last_tpeg_idx = %d"), r.last_tpeg_idx);
  Add(out, TEXT("svc_type = %d"), r.svc_type);
  Add(out, TEXT("no_esb = %d"), r.no_esb);
  Add(out, TEXT("esb_head = 0x%x"), r.esb_head);
  Add(out, TEXT("esb_tail = 0x%x"), r.esb_tail);
  Add(out, TEXT("sumchk = 0x%x"), r.sumchk);
}

// Values without a case of their own, such as 6 to 23 and 25 to 58, fall to "rfu", and so would
// anything above 63. The names are literals, so the caller frees nothing.
LPCWSTR Dscty_Name(DWORD type) {
  switch (type) {
    case 0: return TEXT("Unspecified data");
    case 1: return TEXT("Traffic Message Channel (TMC)");
    case 2: return TEXT("Emergency Warning System (EWS)");
    case 3: return TEXT("Interactive Text Transmission System (ITTS)");
    case 4: return TEXT("Paging");
    case 5: return TEXT("Transparent Data Channel (TDC)");
    case 24: return TEXT("MPEG-2 Transport Stream");
    case 59: return TEXT("Embedded IP packets");
    case 60: return TEXT("Multimedia Object Transfer (MOT)");
    case 61: return TEXT("Proprietary service");
    case 62:
    case 63: return TEXT("Not used");
    default: return TEXT("rfu");
  }
}

void Component_Lines(WORD p, DbLines* out) {
  // Bits 7 and 8 give the transport kind and bits 1 to 6 the type; bit 0 and the bits above 8 are
  // ignored. For example 0x00B0 gives kind 1 and type 24, a data stream of "MPEG-2 Transport
  // Stream", and 0x01F8 gives kind 3 and type 60, packet mode with MOT.
  DWORD tmid = (p >> 7) & 0x3;
  DWORD ty = (p >> 1) & 0x3F;
  switch (tmid) {
    case 0: {
      Add(out, TEXT("MSC Stream - Audio(%d) : ASCTy = %d"), 0, ty);
      static const LPCWSTR kAudio[3] = {TEXT(" * foreground sound (mpeg i or ii coding)"),
                                        TEXT(" * background sound (mpeg i or ii coding)"),
                                        TEXT(" * multi-channel audio extension (mpeg i or ii coding)")};
      // The type can be as high as 63 while the table has three names, so the test keeps the index
      // inside it. Audio returns here because its numbers must not be looked up among the data
      // types.
      out->push_back(CString(ty < 3 ? kAudio[ty] : TEXT(" * ERROR : not supported type")));
      return;
    }
    case 1: Add(out, TEXT("MSC Stream - Data(%d) : DSCTy = %d"), 1, ty); break;
    case 2: Add(out, TEXT("FIDC(%d) : DSCTy = %d"), 2, ty); break;
    // With two bits masked, only 3 is left for this branch.
    default: Add(out, TEXT("Packet Mode(%d) : DSCTy = %d"), 3, ty); break;
  }
  Add(out, TEXT(" * %s"), Dscty_Name(ty));
}

// The number of services comes from count, not from the record's no_svc, so a wrong number in the
// record cannot drive the loop. The caller must supply at least count entries.
void Ensemble_Lines(const ENSEMBLE_INFO& e, const SERVICE_INFO* services, DWORD count, DbLines* out) {
  out->push_back(CString(TEXT("Ensemble Info Display")));
  Add(out, TEXT("index = %d"), e.index);
  Add(out, TEXT("vs_num = %d"), e.vs_num);
  Add(out, TEXT("as_num = %d"), e.as_num);
  Add(out, TEXT("ds_num = %d"), e.ds_num);
  Add(out, TEXT("esb_id = 0x%x"), e.esb_id);
  Add(out, TEXT("sequence = 0x%x"), e.sequence);
  Add(out, TEXT("abbrform = 0x%x"), e.abbrform);
  Add(out, TEXT("label_len = %d"), e.label_len);
  // The length only decides whether the line appears. Label finds the end of the text itself, so
  // an oversized label_len cannot make it read further than 16 bytes.
  if (e.label_len) Add(out, TEXT("label : %s"), static_cast<LPCWSTR>(Label(e.label)));
  Add(out, TEXT("alflag_charset = 0x%x"), e.alflag_charset);
  Add(out, TEXT("no_svc = %d"), e.no_svc);
  Add(out, TEXT("svc = 0x%x"), e.svc);
  Add(out, TEXT("next = 0x%x"), e.next);
  Add(out, TEXT("prev = 0x%x"), e.prev);
  Add(out, TEXT("freq_idx = %d"), e.freq_idx);
  Add(out, TEXT("sumchk = 0x%x"), e.sumchk);
  out->push_back(CString(TEXT(" ")));
  // A null services pointer is allowed and prints the ensemble block alone.
  for (DWORD i = 0; services && i < count; i++) {
    const SERVICE_INFO& s = services[i];
    out->push_back(CString(TEXT("Service Info Display")));
    Add(out, TEXT("index = %d"), s.index);
    Add(out, TEXT("label_len = %d"), s.label_len);
    if (s.label_len) Add(out, TEXT("label : %s"), static_cast<LPCWSTR>(Label(s.label)));
    Add(out, TEXT("primary_sc_type = 0x%x"), s.primary_sc_type);
    // Placed straight after the raw word, so the decoded lines stand beneath the number they
    // explain.
    Component_Lines(s.primary_sc_type, out);
    Add(out, TEXT("flag_charset = 0x%x"), s.flag_charset);
    Add(out, TEXT("svc_info = 0x%x"), s.svc_info);
    Add(out, TEXT("no_cmp = 0x%x"), s.no_cmp);
    Add(out, TEXT("svc_id = 0x%x"), s.svc_id);
    Add(out, TEXT("cmp = 0x%x"), s.cmp);
    Add(out, TEXT("arch = %d"), s.arch);
    Add(out, TEXT("sumchk = 0x%x"), s.sumchk);
    // A line of one space closes each service block, as it does the ensemble block above.
    out->push_back(CString(TEXT(" ")));
  }
}
