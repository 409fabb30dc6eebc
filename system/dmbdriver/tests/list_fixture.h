// Small channel lists for the tests, built record by record.
#pragma once

#include <string.h>

#include "channel_list.h"

namespace dmbtest {

// primary_sc_type of each kind: audio (stream audio), video (stream data,
// type 24), data (packet mode).
inline WORD Audio() { return 0; }
// Type 24 stands in the bits above bit 0 and the kind starts at bit 7, so the value is 128 + 48 =
// 0xB0.
inline WORD Video() { return static_cast<WORD>((1 << 7) | (24 << 1)); }
inline WORD Data() { return static_cast<WORD>(3 << 7); }

// The label is cut at 16 characters, and label_len is 16 even for a shorter one. Components get
// the indexes 0 to components - 1, all with the same app_type, and no_cmp is set to match the
// vector.
inline DmbService Service(DWORD id, WORD sc, const char* label, int components = 0, WORD app_type = 0) {
  DmbService s;
  s.rec.primary_sc_type = sc;
  s.rec.svc_id = id;
  s.rec.label_len = 16;
  memcpy(s.rec.label, label, strnlen(label, 16));
  for (int i = 0; i < components; i++) {
    COMPONENT_INFO c{};
    c.index = static_cast<WORD>(i);
    c.user_app_type = app_type;
    s.cmp.push_back(c);
  }
  s.rec.no_cmp = static_cast<WORD>(components);
  return s;
}

inline DmbEnsemble Ensemble(WORD id, const char* label, std::vector<DmbService> svcs, BYTE freq = 0) {
  DmbEnsemble e;
  e.rec.esb_id = id;
  e.rec.label_len = 16;
  memcpy(e.rec.label, label, strnlen(label, 16));
  e.rec.freq_idx = freq;
  // The services are renumbered by position, so the caller's order decides each index.
  for (DWORD i = 0; i < svcs.size(); i++) svcs[i].rec.index = static_cast<WORD>(i);
  e.svc = std::move(svcs);
  e.rec.no_svc = static_cast<WORD>(e.svc.size());
  // Classifying comes last because the services and their count must already be in place.
  DmbClassifyEnsemble(&e);
  return e;
}

inline void Add(DmbList* list, DmbEnsemble e) {
  e.rec.index = static_cast<BYTE>(list->esb.size());
  list->esb.push_back(std::move(e));
  list->hdr.no_esb = static_cast<WORD>(list->esb.size());
  // The ensemble's index is the list size before the push; the recount follows once the list holds
  // it.
  DmbRecount(list);
}

}  // namespace dmbtest
