// Messages to other programs: the notices to the conductor and the
// commands of the THX amplifier (driven by a program outside the system).
#pragma once

#include <windows.h>

// Sends WM_MICOM_SWITCH (id, on) to the conductor; FALSE without its window.
BOOL AmNotifyConductor(WPARAM id, LPARAM on);

BOOL THXAMP_SetVolume(int step);
BOOL THXAMP_SetFader(int step);
BOOL THXAMP_SetMute(BOOL bMute);
BOOL THXAMP_SetRearMute(BOOL bMute);

// The values the THX amplifier takes for a volume step and a fader step.
int ThxVolumeValue(int step);
int ThxFaderValue(int step);
