// Shared by the library's tests: a memory DC to draw into and the record of
// what was drawn on it.
#pragma once

#include <afxwin.h>

#include <string>
#include <vector>

#include "hu/testing_gdi.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace skinctl_test {

struct Canvas {
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
  Canvas(int w = 800, int h = 480) {
    CClientDC screen(nullptr);
    dc.CreateCompatibleDC(&screen);
    bitmap.CreateCompatibleBitmap(&screen, w, h);
    old = dc.SelectObject(&bitmap);
    hu::test::StartGdiRecording();
  }
  ~Canvas() {
    hu::test::StopGdiRecording();
    dc.SelectObject(old);
  }
  // The calls made on this canvas, of the given operations.
  std::vector<hu::test::GdiCall> Calls(const std::vector<std::string>& ops = {}) const {
    std::vector<hu::test::GdiCall> out;
    for (const auto& c : hu::test::AllGdiCalls()) {
      if (c.hdc != dc.m_hDC) continue;
      bool want = ops.empty();
      for (const auto& op : ops) want = want || c.op == op;
      if (want) out.push_back(c);
    }
    return out;
  }
};

inline CSize SizeOf(CBitmap* b) {
  BITMAP bm{};
  if (!b || !b->GetBitmap(&bm)) return CSize(-1, -1);
  return CSize(bm.bmWidth, bm.bmHeight);
}

}  // namespace skinctl_test
