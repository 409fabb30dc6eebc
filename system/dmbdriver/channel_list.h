// A channel list: one header (dmb_info) owning its ensembles in order, each
// ensemble its services, each service its components. The records keep
// their boundary layout; the chain itself lives in the containers, and the
// reference fields of the records are filled only when a list is written or
// read out (opaque values nobody interprets).
#pragma once

#include <list>
#include <vector>

#include "dmb_records.h"

struct DmbService {
  SERVICE_INFO rec{};
  std::vector<COMPONENT_INFO> cmp;
};

struct DmbEnsemble {
  ENSEMBLE_INFO rec{};
  std::vector<DmbService> svc;
};

struct DmbList {
  DMB_INFO hdr{};
  // A std::list: ensembles keep their place in memory while others come
  // and go, as the chain of records did.
  std::list<DmbEnsemble> esb;
};

// A found service: the ensemble, its position in the list, the service and
// its position in the ensemble.
struct DmbFound {
  DmbEnsemble* esb = nullptr;
  DWORD esb_pos = 0;
  DmbService* svc = nullptr;
  DWORD svc_pos = 0;
};

// Kind of a service from its primary component: audio when the transport
// mode is stream audio, video when stream data of component type 24, data
// otherwise.
DWORD DmbServiceKind(const SERVICE_INFO& s);

// Number of services of a type in the list (0 for a type of 3 or more).
DWORD DmbCountOfType(const DmbList& list, DWORD type);

// The idx-th service of a kind, in list order. False when none.
bool DmbFindByType(DmbList& list, DWORD type, DWORD idx, DmbFound* out);
// The service at a position of the ensemble at a position. False when none.
bool DmbFindByIndex(DmbList& list, DWORD esb_idx, DWORD svc_idx, DmbFound* out);
// The service with that identifier, in list order. False when none.
bool DmbFindById(DmbList& list, DWORD svc_id, DmbFound* out);

// The last selected service of the list: {type, index of that type}.
void DmbGetLastService(const DmbList& list, DWORD* type, DWORD* idx);
// Keeps {type, idx} as the last service; a type of 3 or more changes nothing.
void DmbSetLastService(DmbList* list, DWORD type, DWORD idx);
// The last index kept for a type (0 for a type of 3 or more).
DWORD DmbLastIndexOfType(const DmbList& list, DWORD type);

// Per-kind counts of one ensemble, from its services.
void DmbClassifyEnsemble(DmbEnsemble* esb);
// List totals from the ensembles' counts (8-bit, as the header holds them:
// a sum beyond 255 is held at 255).
void DmbRecount(DmbList* list);
// TPEG carriers of the list into total_tpeg_num (last_tpeg_idx = 0).
void DmbTpegCount(DmbList* list);

// Removes the service at svc_pos of an ensemble: later services move down,
// no_svc and that kind's count drop by one. The list totals are the
// caller's (DmbRecount).
void DmbDeleteService(DmbEnsemble* esb, DWORD svc_pos);

// Empties the list: no ensembles, a zeroed header.
void DmbDestroyList(DmbList* list);

// The opaque value a reference field carries for an object.
DWORD DmbRef(const void* p);
