// The input panel keeps the state it was asked for and logs each change.
#include <gtest/gtest.h>
#include <sipapi.h>

#include "hu/testing.h"

namespace {

// Walks SipShowIM through a table of flags, reading the state back with SipGetInfo after each
// call, then counts the resulting lines in the unit log.
TEST(InputPanel, ShowAndHideAreKeptAndLoggedOtherFlagsRefused) {
  hu::test::Unit unit;
  SIPINFO info = {};
  info.cbSize = sizeof(info);
  struct Case {
    DWORD flag;
    BOOL ok;
    DWORD state;  // after the call
  } cases[] = {{SIPF_ON, TRUE, SIPF_ON}, {7, FALSE, SIPF_ON}, {SIPF_OFF, TRUE, SIPF_OFF}, {SIPF_ON, TRUE, SIPF_ON}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.ok, SipShowIM(c.flag)) << c.flag;
    ASSERT_TRUE(SipGetInfo(&info));
    EXPECT_EQ(c.state, info.fdwFlags) << c.flag;
  }
  int shown = 0, hidden = 0;
  for (const std::string& l : unit.LogLines()) {
    shown += l.find("input panel shown") != std::string::npos;
    hidden += l.find("input panel hidden") != std::string::npos;
  }
  // ON, the refused 7, OFF and ON leave two shown lines and one hidden.
  EXPECT_EQ(2, shown);
  EXPECT_EQ(1, hidden);
  // Its cbSize stays zero, unlike info's, and the call is refused.
  SIPINFO wrong = {};
  EXPECT_FALSE(SipGetInfo(&wrong));
  EXPECT_FALSE(SipGetInfo(nullptr));
  SipShowIM(SIPF_OFF);
}

}  // namespace
