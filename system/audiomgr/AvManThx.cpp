// The THX amplifier option: in four editions an amplifier driven by another
// program takes over volume, fader and muting.
#include "AvMan.h"
#include "AvManNotify.h"
#include "AvManSound.h"
#include "sysapi.h"

int CAvMan::SetThxOption(DWORD word) {
  // Before the first initialisation the edition is read here, so that an
  // option given early is kept.
  LONG code = Initialized() ? AmLoad(m_pShared->buyerCode) : static_cast<LONG>(GetBuyerCode(0));
  if (!ThxEdition(code)) return 0;
  AmStore(m_pShared->thxGiven, 1);
  AmStore(m_pShared->thxOption, static_cast<LONG>(word));
  if (!Initialized()) return 1;
  const AVMAN_SETTINGS& st = m_pShared->settings;
  if ((word & 1) != (st.thxOption & 1)) {
    // The other amplifier takes over or gives back: audio starts again.
    DeInit();
    Init(NULL);
    ApplyStoredSource(FALSE, FALSE);
  } else if (ThxActive(m_pShared)) {
    THXAMP_SetVolume(st.volumeStep);
    THXAMP_SetFader(st.fader);
    if (AmLoad(m_pShared->control.ampRunning)) THXAMP_SetMute(FALSE);
  }
  return 1;
}

void CAvMan::ThxRearMute(BOOL bMute) {
  if (ThxActive(m_pShared)) THXAMP_SetRearMute(bMute);
}
