// The records of DMB0: that cross the driver boundary byte for byte (read
// contexts 3, 4, 6-9) and, for the four list records, make up the channel
// files. Every multi-byte field is little-endian. Reference, handle and lock
// fields travel as opaque 32-bit values: readers never interpret them, and
// the driver keeps the real objects beside the records.
#pragma once

#include <stddef.h>
#include <windows.h>

#pragma pack(push, 1)

// sys_info.sys_flag bits.
#define DMB_SF_BOOTED 0x1u
#define DMB_SF_TUNING 0x2u
#define DMB_SF_LOCKED 0x4u
#define DMB_SF_SERVICE 0x8u
#define DMB_SF_SCAN 0x100u
#define DMB_SF_DIRECT 0x200u
#define DMB_SF_EDIT 0x400u
#define DMB_SF_MUTED 0x1000u
#define DMB_SF_RSSI 0x2000u
#define DMB_SF_DETECTED 0x400000u
#define DMB_SF_NO_ISR 0x10000000u
#define DMB_SF_INIT_ERROR 0x20000000u
#define DMB_SF_EMERGENCY 0x80000000u
// What a restart clears.
#define DMB_SF_RESTART_CLEAR 0x150Fu

// sys_info.boot_err bits.
#define DMB_BE_BOOTED 0x1u
#define DMB_BE_NO_CHIP 0x2u
#define DMB_BE_RF_FAIL 0x4u
#define DMB_BE_FILE_OPEN 0x8u
#define DMB_BE_FILE_SIZE 0x10u
#define DMB_BE_NO_MEMORY 0x20u
#define DMB_BE_FILE_SHORT 0x40u
#define DMB_BE_SDK_VERSION 0x80u
#define DMB_BE_LOAD_FAIL 0x100u  // the image did not load into the chip or start
#define DMB_BE_NO_WAIT 0x200u
#define DMB_BE_EMERGENCY 0x8000u

// Service types of the boundary (service kinds of a list).
#define DMB_SVC_VIDEO 0u
#define DMB_SVC_AUDIO 1u
#define DMB_SVC_DATA 2u

// Active-list selectors (sys_info.db_mode).
#define DMB_DB_MAIN 0u
#define DMB_DB_SCAN 1u
#define DMB_DB_DIRTUNE 2u
#define DMB_DB_EDIT 3u

typedef struct {
  DWORD sys_flag;
  DWORD boot_err;
  DWORD scan_freq_idx;
  DWORD dmb_arch;
  DWORD dmb_tuning_state;
  DWORD dmb_rssi;
  DWORD dmb_snr;
  DWORD dmb_sdk_ver;
  DWORD dmb_volume;
  DWORD dmb_record_rdptr;
  DWORD dmb_cmd_err;
  DWORD tpeg_arch;
  DWORD tpeg_tuning_state;
  DWORD tpeg_rssi;
  DWORD tpeg_snr;
  DWORD tpeg_sdk_ver;
  DWORD tpeg_cmd_err;
  DWORD ctrl;
  DWORD dma;
  DWORD hw;
  DWORD db_mode;
  DWORD dmb_ptr;
  DWORD dmb_db;
  DWORD dmb_scan;
  DWORD dmb_dirtune;
  DWORD dmb_edit;
  DWORD cur_esb;
  DWORD cur_svc;
  DWORD tpeg_esb;
  DWORD tpeg_svc;
  DWORD tpeg_sid;
  DWORD tpeg_pkt_rate;
  DWORD tpeg_pkt_cnt;
} DMB_SYS_INFO;
static_assert(sizeof(DMB_SYS_INFO) == 132, "sys_info is 132 bytes");
static_assert(offsetof(DMB_SYS_INFO, ctrl) == 68, "sys_info.ctrl at 68");
static_assert(offsetof(DMB_SYS_INFO, db_mode) == 80, "sys_info.db_mode at 80");
static_assert(offsetof(DMB_SYS_INFO, cur_svc) == 108, "sys_info.cur_svc at 108");

#define DMB_PATH_BYTES 520
#define DMB_PATH_CHARS (DMB_PATH_BYTES / 2)

typedef struct {
  WCHAR db_path[DMB_PATH_CHARS];
  WCHAR dmb_path[DMB_PATH_CHARS];
  WCHAR tpeg_path[DMB_PATH_CHARS];
  WCHAR reserved_path[DMB_PATH_CHARS];
  DWORD dmb_msg_id;
  DWORD m_hwnd;
  DWORD tpeg_hwnd;
  DWORD reserved;
  DWORD mtask_handle;
  DWORD mtask_qwr;
  DWORD mtask_qrd;
  DWORD rxtask_handle;
  DWORD rxtask_qwr;
  DWORD rxtask_qrd;
  DWORD tpeg_handles[7];
  DWORD isr_handle;
  DWORD isr_event;
  DWORD isr_quit;
  DWORD sys_intr;
  BYTE cs_drv[20];
  DWORD drv_cnt;
  BYTE cs_nx_api[20];
  BYTE cs_dmb_lib[20];
} DMB_CTRL_INFO;
static_assert(sizeof(DMB_CTRL_INFO) == 2228, "ctrl_info is 2228 bytes");
static_assert(offsetof(DMB_CTRL_INFO, dmb_msg_id) == 2080, "ctrl_info.dmb_msg_id at 2080");
static_assert(offsetof(DMB_CTRL_INFO, mtask_handle) == 2096, "ctrl_info.mtask_handle at 2096");
static_assert(offsetof(DMB_CTRL_INFO, isr_handle) == 2148, "ctrl_info.isr_handle at 2148");
static_assert(offsetof(DMB_CTRL_INFO, cs_drv) == 2164, "ctrl_info.cs_drv at 2164");
static_assert(offsetof(DMB_CTRL_INFO, drv_cnt) == 2184, "ctrl_info.drv_cnt at 2184");
static_assert(offsetof(DMB_CTRL_INFO, cs_nx_api) == 2188, "ctrl_info.cs_nx_api at 2188");

// Header of a channel list.
typedef struct {
  BYTE total_tpeg_num;
  BYTE total_vs_num;
  BYTE total_as_num;
  BYTE total_ds_num;
  BYTE zero0[2];
  BYTE last_video_idx;
  BYTE last_audio_idx;
  BYTE last_data_idx;
  BYTE last_tpeg_idx;
  WORD no_esb;
  DWORD esb_head;
  DWORD esb_tail;
  BYTE svc_type;
  BYTE zero1[2];
  BYTE sumchk;
} DMB_INFO;
static_assert(sizeof(DMB_INFO) == 24, "dmb_info is 24 bytes");
static_assert(offsetof(DMB_INFO, no_esb) == 10, "dmb_info.no_esb at 10");
static_assert(offsetof(DMB_INFO, svc_type) == 20, "dmb_info.svc_type at 20");

typedef struct {
  WORD vs_num;
  WORD as_num;
  WORD ds_num;
  WORD esb_id;
  WORD sequence;
  BYTE abbrform;
  BYTE label_len;
  BYTE label[16];
  BYTE label_end;
  BYTE alflag_charset;
  WORD no_svc;
  DWORD svc;
  DWORD next;
  DWORD prev;
  BYTE freq_idx;
  BYTE index;
  BYTE zero;
  BYTE sumchk;
} ENSEMBLE_INFO;
static_assert(sizeof(ENSEMBLE_INFO) == 48, "ensemble_info is 48 bytes");
static_assert(offsetof(ENSEMBLE_INFO, label) == 12, "ensemble_info.label at 12");
static_assert(offsetof(ENSEMBLE_INFO, no_svc) == 30, "ensemble_info.no_svc at 30");
static_assert(offsetof(ENSEMBLE_INFO, freq_idx) == 44, "ensemble_info.freq_idx at 44");

typedef struct {
  WORD index;
  BYTE label_len;
  BYTE label[16];
  BYTE label_end;
  WORD primary_sc_type;
  WORD flag_charset;
  WORD svc_info;
  WORD no_cmp;
  DWORD svc_id;
  DWORD cmp;
  BYTE arch;
  BYTE zero[2];
  BYTE sumchk;
} SERVICE_INFO;
static_assert(sizeof(SERVICE_INFO) == 40, "service_info is 40 bytes");
static_assert(offsetof(SERVICE_INFO, primary_sc_type) == 20, "service_info.primary_sc_type at 20");
static_assert(offsetof(SERVICE_INFO, svc_id) == 28, "service_info.svc_id at 28");
static_assert(offsetof(SERVICE_INFO, arch) == 36, "service_info.arch at 36");

typedef struct {
  WORD index;
  BYTE scid;
  BYTE label_len;
  BYTE label[16];
  BYTE zero0[2];
  WORD type;
  WORD cmp_flag;
  WORD user_app_type;
  BYTE user_app_datalen;
  BYTE user_app_flag;
  BYTE zero1;
  BYTE sumchk;
} COMPONENT_INFO;
static_assert(sizeof(COMPONENT_INFO) == 32, "component_info is 32 bytes");
static_assert(offsetof(COMPONENT_INFO, user_app_type) == 26, "component_info.user_app_type at 26");

#pragma pack(pop)

// A little-endian u32 of a byte buffer (file and boundary data).
inline DWORD DmbLoadU32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// The 8-bit sum of every byte of a record but its last (the record's sumchk).
inline BYTE DmbRecordSum(const void* record, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(record);
  BYTE sum = 0;
  for (size_t i = 0; i + 1 < size; i++) sum = static_cast<BYTE>(sum + p[i]);
  return sum;
}
template <typename R>
void DmbSeal(R* record) {
  reinterpret_cast<BYTE*>(record)[sizeof(R) - 1] = DmbRecordSum(record, sizeof(R));
}
template <typename R>
bool DmbSealed(const R& record) {
  return reinterpret_cast<const BYTE*>(&record)[sizeof(R) - 1] == DmbRecordSum(&record, sizeof(R));
}

// The words of sys_info that the driver's threads share outside the state
// lock (the tuning task's tuning state and slot counter, what a boot writes
// while the entry points read the status) are read and written whole.
inline DWORD DmbGet(const DWORD* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }
inline void DmbPut(DWORD* word, DWORD v) { __atomic_store_n(word, v, __ATOMIC_SEQ_CST); }
inline void DmbSetBits(DWORD* word, DWORD bits) { __atomic_fetch_or(word, bits, __ATOMIC_SEQ_CST); }
inline void DmbClearBits(DWORD* word, DWORD bits) { __atomic_fetch_and(word, ~bits, __ATOMIC_SEQ_CST); }
// A reader's copy of sys_info, word by word.
inline DMB_SYS_INFO DmbCopySys(const DMB_SYS_INFO& s) {
  DMB_SYS_INFO out;
  const DWORD* from = reinterpret_cast<const DWORD*>(&s);
  DWORD* to = reinterpret_cast<DWORD*>(&out);
  for (size_t i = 0; i < sizeof(DMB_SYS_INFO) / 4; i++) to[i] = DmbGet(from + i);
  return out;
}
