// The records the conductor and backstage send setup.
#include "SetupFrm.h"
#include "statusdraw.h"

// Each record is taken at its own size only: any program may send
// WM_COPYDATA, and a short one would be read past its end.
struct RecordSize {
  // Matched against dwData of the COPYDATASTRUCT.
  ULONG_PTR code;
  // The exact cbData the record must have; a longer one is dropped as well as a shorter one.
  DWORD size;
};
// A new record needs a row here and a case in OnCopyData. Without the row, its code counts as
// unknown and is ignored before the switch is reached.
static const RecordSize kRecordSizes[] = {
    {CD_UBAR_DATA, sizeof(UBAR_DATA)},         {CD_LED_COLOUR, sizeof(LED_COLOUR)},
    {CD_DECK_STATE, sizeof(DECK_SETTINGS_PACKET)}, {CD_MAIN_SETTING, sizeof(MAIN_SETTING)},
    {CD_SWC_KEYS, sizeof(SWC_KEY_TABLE)},      {CD_BT_STATUS, sizeof(BT_STATUS)},
};

// Works in two steps: the table settles whether the code is known and the size right, then the
// switch hands the record to the page or method that keeps its values. Unknown codes are ignored
// silently, while a known code with a wrong size or no data is logged.
void CSetupFrm::OnCopyData(const COPYDATASTRUCT* cds) {
  if (!cds) return;
  BOOL known = FALSE;
  for (const RecordSize& r : kRecordSizes) {
    if (r.code != cds->dwData) continue;
    known = TRUE;
    if (cds->cbData != r.size || !cds->lpData) {
      RETAILMSG(1, (TEXT("::SETUP: record %u of %u bytes dropped (%u expected)\r\n"),
                    static_cast<unsigned>(cds->dwData), static_cast<unsigned>(cds->cbData),
                    static_cast<unsigned>(r.size)));
      return;
    }
  }
  if (!known) return;
  switch (cds->dwData) {
    case CD_UBAR_DATA: {
      UBAR_DATA data;
      // The sender's buffer is valid only while WM_COPYDATA is being handled, so the handler works
      // on a local copy.
      memcpy(&data, cds->lpData, sizeof(data));
      OnUbarData(m_hWnd, data);
      break;
    }
    case CD_LED_COLOUR: {
      LED_COLOUR colour;
      memcpy(&colour, cds->lpData, sizeof(colour));
      // The colour goes in before the repaint is requested, so that the next paint already shows
      // it.
      m_ScreenTab.m_LedColour.SetColour(colour);
      m_ScreenTab.m_LedColour.Invalidate();
      break;
    }
    case CD_DECK_STATE: {
      DECK_SETTINGS_PACKET packet;
      memcpy(&packet, cds->lpData, sizeof(packet));
      OnDeckPacket(packet);
      break;
    }
    case CD_MAIN_SETTING: {
      MAIN_SETTING ms;
      memcpy(&ms, cds->lpData, sizeof(ms));
      OnMainSetting(ms);
      break;
    }
    case CD_SWC_KEYS: {
      SWC_KEY_TABLE keys;
      memcpy(&keys, cds->lpData, sizeof(keys));
      m_pSystem->SetSwcKeys(keys);
      break;
    }
    case CD_BT_STATUS: {
      const BT_STATUS* status = static_cast<const BT_STATUS*>(cds->lpData);
      m_pSystem->SetBtStatus(*status);
      WCHAR firmware[15];
      memcpy(firmware, status->firmware, sizeof(firmware));
      // The repaint is requested only when SetBtFirmware returns nonzero and the page has a
      // window; a NULL handle would make InvalidateRect repaint every window on the screen.
      if (m_pVersion->SetBtFirmware(firmware) && m_pVersion->GetSafeHwnd())
        InvalidateRect(m_pVersion->GetSafeHwnd(), NULL, FALSE);
      break;
    }
  }
}

// Compares the record with m_UbarData group by group and repaints only the part concerned. Source,
// radio type and rear zone changes invalidate the status bar rectangle, while the clock and the
// status icons are drawn at once. A repeated record therefore draws nothing.
void CSetupFrm::OnUbarData(HWND hWnd, const UBAR_DATA& data) {
  BOOL changed = FALSE;
  for (int s = 0; s < 13; s++) {
    if (data.execute[s] == m_UbarData.execute[s]) continue;
    m_UbarData.execute[s] = data.execute[s];
    changed = TRUE;
  }
  if (data.sdarsType != m_UbarData.sdarsType) {
    m_UbarData.sdarsType = data.sdarsType;
    changed = TRUE;
  }
  if (data.rearZoneOn != m_UbarData.rearZoneOn || data.rearSource != m_UbarData.rearSource) {
    m_UbarData.rearZoneOn = data.rearZoneOn;
    m_UbarData.rearSource = data.rearSource;
    m_UbarData.rearSpeaker = data.rearSpeaker;
    InvalidateRect(hWnd, &m_rcStatusBar, FALSE);
  } else if (changed) {
    InvalidateRect(hWnd, &m_rcStatusBar, FALSE);
  }
  // Set even if the record equals the stored values, so a first record that changes nothing still
  // counts as received.
  m_bUbarReceived = 1;
  if (data.hour != m_UbarData.hour || data.minute != m_UbarData.minute) {
    // Stored before the drawing, because DrawTime is not handed the new time.
    m_UbarData.hour = data.hour;
    m_UbarData.minute = data.minute;
    HDC hdc = GetDC(hWnd);
    DrawTime(hdc, 0, 0);
    ReleaseDC(hWnd, hdc);
  }
  if (data.btState != m_UbarData.btState || data.discState != m_UbarData.discState ||
      data.naviVoice != m_UbarData.naviVoice) {
    m_UbarData.btState = data.btState;
    m_UbarData.discState = data.discState;
    m_UbarData.naviVoice = data.naviVoice;
    HDC hdc = GetDC(hWnd);
    DrawUBarStatus(hdc, 0, 0);
    ReleaseDC(hWnd, hdc);
  }
}

// Spreads one record over the pages' members. Values written straight into members request no
// repaint here.
void CSetupFrm::OnMainSetting(const MAIN_SETTING& ms) {
  const BYTE* raw = reinterpret_cast<const BYTE*>(&ms);
  m_pVersion->SetMicomVersion(raw);
  // Deck firmware digits at offsets 6-8; a byte that is no digit counts as
  // the digit of firmware 300.
  static const int kDefaultDigit[3] = {3, 0, 0};
  int number = 0;
  for (int i = 0; i < 3; i++) {
    const BYTE b = raw[6 + i];
    const int d = (b >= '0' && b <= '9') ? b - '0' : kDefaultDigit[i];
    m_ScreenTab.m_Factory.m_LoaderDigits[i] = static_cast<BYTE>(d);
    // The digits '2', '8', '5' build up 2, 28, 285. If the middle byte is no digit, its default 0
    // gives 205.
    number = number * 10 + d;
  }
  m_nDeckVersion = number;
  // An unreadable first digit counts as 3, so the number is then at least 300 and the old layout
  // is not chosen by mistake.
  if (number < 300) m_pSystem->SetOldDeckLayout();

  CScreenTab& screen = m_ScreenTab;
  screen.m_Clock.m_nAuto = ms.clockFromBroadcast;
  screen.m_MultiZone.m_nZone = ms.rearZoneOn;
  screen.m_MultiZone.m_nSource = ms.rearSource;
  screen.m_MultiZone.m_nSpeaker = ms.rearSpeaker;
  m_pSystem->SetMainSetting(ms);

  CAudioTab& audio = m_AudioTab;
  audio.m_SpkCtrl.m_nBalance = ms.balance;
  audio.m_SpkCtrl.m_nFader = ms.fader;
  audio.m_SpkCtrl.m_nMaxVolume = ms.maxStartVolume;
  audio.m_SpkCtrl.m_nLoudness = ms.loudness1;
  audio.m_SpkCtrl.m_nBassExt = ms.loudness2;
  audio.m_SubSpk.m_nCentre = ms.subSpkLevelA;
  audio.m_SubSpk.m_nWoofer = ms.subSpkLevelB;
  audio.m_SubSpk.m_nVirtualWoofer = ms.subSpkOn;
  audio.m_Voice.m_nNaviVoice = ms.naviVoice;
  audio.m_Voice.m_nCallVoice = ms.callVolume;
  for (int i = 0; i < 8; i++) audio.m_SrcOffset.m_nOffset[i] = ms.srcVolOffset[i];
  audio.m_EqSelect.m_nPreset = ms.eqMemory;
  audio.m_SoundHidden.m_nLineDrive = ms.ampOption;

  screen.m_Picture.m_nValue[0] = ms.brightness;
  screen.m_Picture.m_nValue[1] = ms.contrast;
  screen.m_Picture.m_nValue[2] = ms.hue;
  screen.m_Picture.m_nValue[3] = ms.saturation;
  screen.m_Dimmer.m_nDay = ms.dimmerDay;
  screen.m_Dimmer.m_nNight = ms.dimmerNight;
  screen.m_Dimmer.m_nAuto = ms.dimmerAuto;
  // Only the value 0 leads to a call; with any other value the night buttons stay as they are.
  if (ms.dimmerAuto == 0) screen.m_Dimmer.ShowNightButtons(FALSE);
}
