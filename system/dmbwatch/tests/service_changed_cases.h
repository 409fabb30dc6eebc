// dmb's MSG_SERVICE_CHANGED notices (index | type << 8 | count << 16) and
// what the dialog takes from each, for the tests on dmbfake and on the chip.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "DmbwatchDlg.h"

namespace dmbwatch_test {

struct ServiceChangedCase {
  DWORD lp;
  int type, index;
  DWORD count;
  bool none;  // 0x2000: the type has no services
};

// The last case leaves DMB with two services, the first one current.
inline constexpr ServiceChangedCase kServiceChangedCases[] = {
    {0x00030102u, 1, 2, 3, false},
    {0x00000100u, 1, 0, 0, true},
    {0x01000005u, 0, 5, 256, false},
    {0x00020000u, 0, 0, 2, false},
};

// Sends each notice through `notify` and checks the dialog's fields.
inline void CheckServiceChanged(CDmbwatchDlg& dlg, const std::function<void(DWORD, LPARAM)>& notify) {
  for (const auto& c : kServiceChangedCases) {
    notify(MSG_SERVICE_CHANGED, static_cast<LPARAM>(c.lp));
    EXPECT_EQ(c.type, dlg.CurType()) << std::hex << c.lp;
    EXPECT_EQ(c.type, dlg.ReqType()) << std::hex << c.lp;
    EXPECT_EQ(c.index, dlg.CurIndex()) << std::hex << c.lp;
    EXPECT_EQ(c.index, dlg.ReqIndex()) << std::hex << c.lp;
    EXPECT_EQ(c.count, dlg.ServiceCount()) << std::hex << c.lp;
    EXPECT_EQ(c.none, (dlg.State() & ST_NO_SERVICE) != 0) << std::hex << c.lp;
  }
}

}  // namespace dmbwatch_test
