// The driver's records as the database view prints them, on any bytes:
// every record of its fixed size and an ensemble with any number of
// services print without reading past them.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "DbLines.h"

namespace {

template <class T>
void Fill(T* record, const uint8_t* data, size_t size) {
  memset(record, 0, sizeof(*record));
  memcpy(record, data, size < sizeof(*record) ? size : sizeof(*record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DbLines lines;
  DMB_SYS_INFO sys;
  Fill(&sys, data, size);
  Sys_Info_Lines(sys, &lines);
  static DMB_CTRL_INFO ctrl;
  Fill(&ctrl, data, size);
  Ctrl_Info_Lines(ctrl, &lines);
  DMB_INFO header;
  Fill(&header, data, size);
  Db_Header_Lines(header, &lines);
  DWORD dma[6];
  Fill(&dma, data, size);
  Dma_Lines(dma, &lines);
  ENSEMBLE_INFO esb;
  Fill(&esb, data, size);
  size_t rest = size > sizeof(esb) ? size - sizeof(esb) : 0;
  std::vector<SERVICE_INFO> services(rest / sizeof(SERVICE_INFO));
  if (!services.empty()) memcpy(services.data(), data + sizeof(esb), services.size() * sizeof(SERVICE_INFO));
  Ensemble_Lines(esb, services.data(), static_cast<DWORD>(services.size()), &lines);
  return 0;
}
