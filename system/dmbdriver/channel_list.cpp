/*
 * Finds, counts and removes services in a channel list held as ensembles with their services.
 * Positions of a kind run through the whole list, so the finders walk the ensembles in order and
 * return pointers into the containers, valid until that list changes. Counts exist at two levels:
 * classifying fills those of an ensemble, and DmbRecount adds them up into the header, so it has
 * to come second.
 */
#include "channel_list.h"

#include <string.h>

#include <iterator>

namespace {

const DWORD kTpegIds[] = {0xF1E00448, 0xF1E00248, 0xF1E00445, 0xF1E00245};

bool IsTpegId(DWORD id) {
  for (DWORD t : kTpegIds) {
    if (t == id) return true;
  }
  return false;
}

// A count in an 8-bit field of the header: one that does not fit is held
// at 255 (its lists show the first 255), not cut to its low byte.
BYTE Held(DWORD count) { return static_cast<BYTE>(count > 255 ? 255 : count); }

}  // namespace

// Bits 7 and 8 hold the mode and bits 1 to 6 the type; bit 0 plays no part. For 0xB0 the mode is 1
// and the type 24, which makes it video.
DWORD DmbServiceKind(const SERVICE_INFO& s) {
  DWORD mode = (s.primary_sc_type >> 7) & 3;
  DWORD type = (s.primary_sc_type >> 1) & 0x3F;
  if (mode == 0) return DMB_SVC_AUDIO;
  if (mode == 1 && type == 24) return DMB_SVC_VIDEO;
  return DMB_SVC_DATA;
}

DWORD DmbCountOfType(const DmbList& list, DWORD type) {
  switch (type) {
    case DMB_SVC_VIDEO: return list.hdr.total_vs_num;
    case DMB_SVC_AUDIO: return list.hdr.total_as_num;
    case DMB_SVC_DATA: return list.hdr.total_ds_num;
    default: return 0;
  }
}

// The index counts services of this kind across ensembles: with two videos in the first and three
// in the second, index 3 is the second video of the second ensemble. The output is left alone when
// nothing is found.
bool DmbFindByType(DmbList& list, DWORD type, DWORD idx, DmbFound* out) {
  if (type > DMB_SVC_DATA) return false;
  DWORD seen = 0;
  DWORD esb_pos = 0;
  for (DmbEnsemble& e : list.esb) {
    for (DWORD i = 0; i < e.svc.size(); i++) {
      if (DmbServiceKind(e.svc[i].rec) != type) continue;
      if (seen++ == idx) {
        *out = {&e, esb_pos, &e.svc[i], i};
        return true;
      }
    }
    esb_pos++;
  }
  return false;
}

bool DmbFindByIndex(DmbList& list, DWORD esb_idx, DWORD svc_idx, DmbFound* out) {
  if (esb_idx >= list.esb.size()) return false;
  auto it = std::next(list.esb.begin(), esb_idx);
  if (svc_idx >= it->svc.size()) return false;
  *out = {&*it, esb_idx, &it->svc[svc_idx], svc_idx};
  return true;
}

// When an identifier occurs more than once, the first in list order is returned.
bool DmbFindById(DmbList& list, DWORD svc_id, DmbFound* out) {
  DWORD esb_pos = 0;
  for (DmbEnsemble& e : list.esb) {
    for (DWORD i = 0; i < e.svc.size(); i++) {
      if (e.svc[i].rec.svc_id == svc_id) {
        *out = {&e, esb_pos, &e.svc[i], i};
        return true;
      }
    }
    esb_pos++;
  }
  return false;
}

DWORD DmbLastIndexOfType(const DmbList& list, DWORD type) {
  switch (type) {
    case DMB_SVC_VIDEO: return list.hdr.last_video_idx;
    case DMB_SVC_AUDIO: return list.hdr.last_audio_idx;
    case DMB_SVC_DATA: return list.hdr.last_data_idx;
    default: return 0;
  }
}

void DmbGetLastService(const DmbList& list, DWORD* type, DWORD* idx) {
  *type = list.hdr.svc_type;
  *idx = DmbLastIndexOfType(list, list.hdr.svc_type);
}

void DmbSetLastService(DmbList* list, DWORD type, DWORD idx) {
  switch (type) {
    case DMB_SVC_VIDEO: list->hdr.last_video_idx = static_cast<BYTE>(idx); break;
    case DMB_SVC_AUDIO: list->hdr.last_audio_idx = static_cast<BYTE>(idx); break;
    case DMB_SVC_DATA: list->hdr.last_data_idx = static_cast<BYTE>(idx); break;
    default: return;
  }
  list->hdr.svc_type = static_cast<BYTE>(type);
}

void DmbClassifyEnsemble(DmbEnsemble* esb) {
  esb->rec.vs_num = esb->rec.as_num = esb->rec.ds_num = 0;
  for (const DmbService& s : esb->svc) {
    switch (DmbServiceKind(s.rec)) {
      case DMB_SVC_VIDEO: esb->rec.vs_num++; break;
      case DMB_SVC_AUDIO: esb->rec.as_num++; break;
      default: esb->rec.ds_num++; break;
    }
  }
}

// Relies on the ensembles' own counts being current. A sum of 300 is stored as 255.
void DmbRecount(DmbList* list) {
  DWORD vs = 0, as = 0, ds = 0;
  for (const DmbEnsemble& e : list->esb) {
    vs += e.rec.vs_num;
    as += e.rec.as_num;
    ds += e.rec.ds_num;
  }
  list->hdr.total_vs_num = Held(vs);
  list->hdr.total_as_num = Held(as);
  list->hdr.total_ds_num = Held(ds);
}

void DmbTpegCount(DmbList* list) {
  list->hdr.last_tpeg_idx = 0;
  DWORD count = 0;
  if (!list->esb.empty()) {
    const DmbEnsemble& first = list->esb.front();
    // The very first service decides for the whole list: without components there, each matching
    // service counts once; otherwise its components of application type 4 are counted.
    bool by_service = first.svc.empty() || first.svc.front().cmp.empty();
    for (const DmbEnsemble& e : list->esb) {
      for (const DmbService& s : e.svc) {
        if (!IsTpegId(s.rec.svc_id)) continue;
        if (by_service) {
          count++;
          continue;
        }
        for (const COMPONENT_INFO& c : s.cmp) {
          if (c.user_app_type == 4) count++;
        }
      }
    }
  }
  list->hdr.total_tpeg_num = Held(count);
}

void DmbDeleteService(DmbEnsemble* esb, DWORD svc_pos) {
  if (svc_pos >= esb->svc.size()) return;
  // The kind is read before the erase, because the record is gone afterwards and its count could
  // not be chosen.
  DWORD kind = DmbServiceKind(esb->svc[svc_pos].rec);
  esb->svc.erase(esb->svc.begin() + svc_pos);
  if (esb->rec.no_svc) esb->rec.no_svc--;
  WORD* count = kind == DMB_SVC_VIDEO ? &esb->rec.vs_num
                : kind == DMB_SVC_AUDIO ? &esb->rec.as_num
                                        : &esb->rec.ds_num;
  // The counts stop at zero, as an unsigned count would otherwise wrap to 65535.
  if (*count) (*count)--;
}

void DmbDestroyList(DmbList* list) {
  // Frees the ensembles, so pointers to them or their services must be dropped before this call.
  list->esb.clear();
  memset(&list->hdr, 0, sizeof(list->hdr));
}

DWORD DmbRef(const void* p) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}
