/*
 * Takes one simulated unit through opening, initialisation and amplifier start, then prints its
 * chip state and log to stderr.
 */
#include <gtest/gtest.h>

#include "audio_unit.h"

using namespace amtest;

TEST(Smoke, OpenInitStartAmp) {
  AudioUnit au;
  au.OpenAndInit();
  au.StartAmp();
  EXPECT_EQ(1, AudiomgrGet(CTL_GetInitialized, NULL, 0));
  EXPECT_EQ(1, au.shared()->control.ampRunning);
  fprintf(stderr, "%s", au.chips().StateText().c_str());
  for (auto& l : au.unit().LogLines()) fprintf(stderr, "LOG %s", l.c_str());
}
