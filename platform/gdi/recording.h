// The drawing record behind hu/testing_gdi.h: drawing calls note what they
// did, in the caller's terms, when a test has recording on.
#pragma once

#include "gdi/gdi.h"
#include "hu/testing_gdi.h"

namespace hu::gdi {

bool Recording();
// Completes `call` with the DC's window, colours and font, and keeps it.
void Record(DcObj& dc, test::GdiCall call);
// A blit's record, naming the source bitmap when it came from resources.
void RecordBlit(DcObj& dst, const char* op, int x, int y, int w, int h, DcObj* src, int sx, int sy, int sw, int sh,
                DWORD rop, COLORREF key);

}  // namespace hu::gdi
