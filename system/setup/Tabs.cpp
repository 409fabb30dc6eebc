/*
 * Holds what the three tabs add to the common container. AUDIO and SCREEN have fixed page tables
 * and do extra work when the page changes. SYSTEM builds its table from the edition on WM_CREATE,
 * then hands digits, settings and records from the main window to the member pages that keep them.
 */
#include "Tabs.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "common.h"

// ---- AUDIO ----------------------------------------------------------------------------------

const CTabContainer::PageEntry* CAudioTab::Pages() const { return m_Pages; }
UINT CAudioTab::MenuBitmap() const { return IDB_MENU6; }

// Page 3 is My EQ. Any other page leads to Revert, also the first ShowPage(0) at creation, so
// Revert must work with no Snapshot before it.
void CAudioTab::OnPageChange(int, int nNew) {
  // The user equaliser keeps its bands only through a memory save.
  if (nNew == 3) m_MyEq.Snapshot();
  else m_MyEq.Revert();
}

// ---- SCREEN ---------------------------------------------------------------------------------

const CTabContainer::PageEntry* CScreenTab::Pages() const { return m_Pages; }
UINT CScreenTab::MenuBitmap() const { return m_nMenuItems == 4 ? IDB_MENU4 : IDB_MENU5; }

void CScreenTab::SetMenuItems(int nItems) {
  // Count and height change together because MenuRow divides one by the other: 221 / 4 gives 55
  // and 274 / 5 gives 54. The table keeps its Zone entry, which simply falls past the last row
  // when there are four items.
  m_nMenuItems = nItems;
  m_rcMenu = RECT{5, 0, 133, nItems == 4 ? 221 : 274};
}

void CScreenTab::OnPageChange(int, int nNew) {
  // Video shows behind pages 0 and 1 only. This runs before the new page is made visible.
  g_SetupFrm.SetVideoBehind(nNew < 2);
  if (nNew == 3) {
    m_Clock.m_nHour = static_cast<int>(g_SetupFrm.m_UbarData.hour);
    m_Clock.m_nMinute = static_cast<int>(g_SetupFrm.m_UbarData.minute);
  }
  if (nNew != 6) m_LedColour.Restore();
}

// ---- SYSTEM ---------------------------------------------------------------------------------

LRESULT CSystemTab::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    const DWORD code = g_SetupFrm.m_dwBuyerCode;
    const DWORD region = g_SetupFrm.m_nRegion;
    const BOOL voxa = g_SetupFrm.IsVoxa();
    // Pages without a place in this edition's menu take numbers no menu
    // row or hidden code reaches.
    const int kNone = 100;
    m_bSwcHidden = !(region != 0 && !voxa && region != 21 && code != EDITION_CODE_CAN && code != EDITION_CODE_NO_SWC);
    // A VOXA edition always has m_bSwcHidden set, so it never gets six items. It gets four because
    // Bluetooth loses its place as well.
    m_nMenuItems = !m_bSwcHidden ? 6 : voxa ? 4 : 5;
    m_rcMenu = RECT{5, 0, 133, m_nMenuItems == 6 ? 327 : m_nMenuItems == 5 ? 274 : 221};
    // The order is fixed but the numbers are not: Photo is page 2, or 1 in VOXA, where Bluetooth
    // becomes 100. Without a menu text SWC keeps number 5 outside VOXA, so code can still show it.
    const PageEntry pages[7] = {
        {0, &m_Loader, TEXT("LOADER"), TEXT("DVD/CD")},
        {voxa ? kNone : 1, &m_Phone, TEXT("PHONESET"), voxa ? NULL : TEXT("Bluetooth")},
        {voxa ? 1 : 2, &m_Photo, TEXT("TOUCHADJ"), TEXT("Photo")},
        {voxa ? 2 : 3, &m_Camera, TEXT("BACKVIEW"), TEXT("Rear CAM")},
        {voxa ? 3 : 4, &m_Etc, TEXT("ETC"), TEXT("ETC")},
        {voxa ? kNone + 1 : 5, &m_Swc, TEXT("SWC"), m_bSwcHidden ? NULL : TEXT("SWC")},
        {voxa ? kNone + 2 : 7, &m_HiddenSwc, TEXT("HIDDENSWC"), NULL},
    };
    // Must come before the base class handles WM_CREATE, which walks this table to create the
    // pages. Until then every pPage is NULL, so Page() finds nothing and ShowPage returns at once.
    memcpy(m_Pages, pages, sizeof(m_Pages));
  }
  return CTabContainer::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

BOOL CSystemTab::OnDigit(int nDigit) {
  CPasswordMenu& password = m_Loader.m_Password;
  if (password.m_Mode.IsShown()) return password.m_Mode.OnDigit(nDigit);
  if (password.m_Change.IsShown()) return password.m_Change.OnDigit(nDigit);
  return FALSE;
}

void CSystemTab::SetOldDeckLayout() {
  m_Loader.m_Audio.m_Speaker.SetOldDeckLayout();
  m_Loader.m_Audio.m_Channel.SetOldDeckLayout();
}

void CSystemTab::InvalidateDeckPage(DeckPage page) {
  CDvdAudioMenu& audio = m_Loader.m_Audio;
  CPreferencesMenu& prefer = m_Loader.m_Preferences;
  // Indexed by DeckPage, so the order must match the enum: DECK_PAGE_CHANNEL is 5 and selects
  // audio.m_Channel. A new value needs its entry at the same position.
  CSetupPage* const pages[] = {&m_Loader.m_Video,   &m_Loader.m_Initialize, &audio.m_Spdif,
                               &audio.m_Speaker,    &audio.m_Output,        &audio.m_Channel,
                               &prefer.m_Disc,      &prefer.m_Audio,        &prefer.m_Subtitle,
                               &prefer.m_Parental};
  if (page >= 0 && page < static_cast<int>(sizeof(pages) / sizeof(pages[0]))) pages[page]->Invalidate();
}

BOOL CSystemTab::EndLearning() {
  // The message sent is a toggle, so it may go out only while learning is on.
  if (!m_Swc.m_bLearning) return FALSE;
  m_Swc.m_bLearning = 0;
  m_Swc.SendLearn(SWC_LEARN_TOGGLE);
  return TRUE;
}

BOOL CSystemTab::OpenHiddenPage() {
  if (!g_SetupFrm.IsServiceEdition()) return FALSE;
  if (m_Loader.m_Initialize.IsShown()) {
    m_Loader.ShowPage(6);
    return TRUE;
  }
  // VOXA is left out because its table gives the hidden page another number than 7.
  if (!g_SetupFrm.IsVoxa() && m_Etc.IsShown()) {
    ShowPage(7);
    return TRUE;
  }
  return FALSE;
}

void CSystemTab::SetMainSetting(const MAIN_SETTING& ms) {
  m_Photo.m_nSeconds = ms.slideShowSeconds;
  // Three pages share the flag byte: bit 0 goes to ETC, bit 1 to the camera and bit 2 to the
  // mirror. A value of 6 sets camera and mirror to 1 and the ETC value to 0.
  m_Camera.m_nCamera = (ms.backstageFlags >> 1) & 1;
  m_Camera.m_nMirror = (ms.backstageFlags >> 2) & 1;
  m_Etc.m_nValue[0] = ms.backstageFlags & 1;
  m_Etc.m_nValue[1] = ms.etcSettings;
  m_Etc.m_nValue[2] = ms.phoneMute;
  m_Phone.SetAutoConnect(ms.btAutoConnect);
}

void CSystemTab::SetSwcKeys(const SWC_KEY_TABLE& keys) {
  if (memcmp(&keys, &m_Swc.m_Keys, sizeof(keys)) == 0) return;
  m_Swc.m_Keys = keys;
  m_Swc.Invalidate();
}

void CSystemTab::SetSwcMode(int nMode) {
  m_HiddenSwc.m_nMode = nMode;
  m_HiddenSwc.Invalidate();
}

// Slot 3 is separate from slots 0 to 2, which SetMainSetting fills, so neither call overwrites the
// other.
void CSystemTab::SetTvDiversity(int nValue) { m_Etc.m_nValue[3] = nValue; }

void CSystemTab::SetBtStatus(const BT_STATUS& status) { m_Phone.SetStatus(status); }

void CSystemTab::DestroyPhonePage() {
  // Runs the page's WM_DESTROY handling without destroying the window. The real destruction sends
  // the message again, so the handler must bear being run twice.
  if (m_Phone.GetSafeHwnd()) SendMessage(m_Phone.GetSafeHwnd(), WM_DESTROY, 0, 0);
}
