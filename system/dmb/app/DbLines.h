// The driver's records as the database view prints them: one text line per
// field, in the view's order. Each record arrives from the driver as bytes
// of its fixed size; nothing in it is trusted beyond that size.
#pragma once

#include <afx.h>

#include <vector>

#include "dmb_records.h"

using DbLines = std::vector<CString>;

void Sys_Info_Lines(const DMB_SYS_INFO& r, DbLines* out);
void Ctrl_Info_Lines(const DMB_CTRL_INFO& r, DbLines* out);
void Dma_Lines(const DWORD (&words)[6], DbLines* out);
void Db_Header_Lines(const DMB_INFO& r, DbLines* out);
void Ensemble_Lines(const ENSEMBLE_INFO& e, const SERVICE_INFO* services, DWORD count, DbLines* out);
// The two lines of a service's primary component.
void Component_Lines(WORD primary_sc_type, DbLines* out);
// The data service component type's name (0..63), "rfu" where reserved.
LPCWSTR Dscty_Name(DWORD type);
