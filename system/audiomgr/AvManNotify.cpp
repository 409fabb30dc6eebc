/*
 * Reaches two other programs by window message: the conductor for switch notices, and the CWM
 * frame window for the THX amplifier's commands. The window is looked up by title on each call, so
 * no handle is kept that could go stale. Volume and fader steps are clamped and turned into
 * amplifier values by table before they are sent.
 */
#include "AvManNotify.h"

#include "AP_Base.h"
#include "avmandef.h"

namespace {

const int kThxVolume[32] = {0,  4,  7,  10, 14, 17, 20, 24, 27, 31, 34, 37, 40, 44, 47, 50,
                            54, 57, 60, 64, 67, 70, 74, 77, 80, 84, 87, 90, 94, 97, 100, 100};
const int kThxFader[15] = {100, 90, 80, 70, 65, 60, 55, 50, 45, 40, 35, 30, 20, 10, 0};

// Sent (not posted) to the window titled pszTitle, found at each use; the
// answer is not used.
BOOL SendTo(const WCHAR* pszTitle, const WCHAR* pszWhich, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = FindWindow(NULL, pszTitle);
  if (!hwnd) {
    RETAILMSG(1, (TEXT("ERROR: Can't find %s Window\r\n"), pszWhich));
    return FALSE;
  }
  // Returns only once the receiving window has handled the message, so the caller waits that long;
  // TRUE means just that the window was found.
  SendMessage(hwnd, msg, wParam, lParam);
  return TRUE;
}

BOOL SendThx(WPARAM command, LPARAM value) {
  return SendTo(CWM_FRAME_WINDOW_NAME, TEXT("CWM Frame"), WM_THXAMP_CTRL, command, value);
}

}  // namespace

BOOL AmNotifyConductor(WPARAM id, LPARAM on) {
  return SendTo(CONDUCTOR_WINDOW_NAME, TEXT("Main Shell"), WM_MICOM_SWITCH, id, on);
}

int ThxVolumeValue(int step) { return kThxVolume[ClampInt(step, 0, 31)]; }
// Adding 7 turns -7..7 into index 0..14: step -7 gives 100, step 0 gives 50, step 7 gives 0.
int ThxFaderValue(int step) { return kThxFader[ClampInt(step, -7, 7) + 7]; }

BOOL THXAMP_SetVolume(int step) {
  step = ClampInt(step, 0, 31);
  RETAILMSG(1, (TEXT("THXAMP_SetVolume: volIdx= %d\r\n"), step));
  return SendThx(THXAMP_VOLUME, ThxVolumeValue(step));
}

BOOL THXAMP_SetFader(int step) {
  int value = ThxFaderValue(step);
  RETAILMSG(1, (TEXT("THXAMP_SetFader: step= %d -> THX fadVal= %d\r\n"), step, value));
  return SendThx(THXAMP_FADER, value);
}

BOOL THXAMP_SetMute(BOOL bMute) {
  RETAILMSG(1, (TEXT("THXAMP_SetMute: bMute= %d\r\n"), bMute));
  return SendThx(THXAMP_MUTE, bMute ? 0 : 1);
}

BOOL THXAMP_SetRearMute(BOOL bMute) {
  RETAILMSG(1, (TEXT("THXAMP_SetRearMute: bMute= %d\r\n"), bMute));
  return SendThx(THXAMP_REARMUTE, bMute ? 3 : 1);
}
