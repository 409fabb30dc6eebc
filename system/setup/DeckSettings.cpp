// The deck settings exchange: the deck's settings groups C3, C4 and C6 come
// in through the conductor's deck link; setup changes one field of the last
// packet of a group, sends the group back and reads it again, so that the
// disc pages show what the deck really took.
#include "SetupFrm.h"

namespace {

// Both tables are indexed by the group number 0 to 2 and must stay in step: group 1 arrives with
// code 0xC4 and is named as 4 in a request or a write.
constexpr BYTE kGroupStatus[3] = {0xC3, 0xC4, 0xC6};
constexpr BYTE kGroupCommand[3] = {3, 4, 6};
constexpr DWORD kCommandRequest = 130;
constexpr DWORD kCommandInitialise = 102;
// In the deck's own counting, which runs from 1 to 8; setup keeps the level one lower, so this is
// index 7.
constexpr BYTE kRepairLevel = 8;
constexpr BYTE kRereadTicks = 3;

const char kLanguages[8][2] = {{'e', 'n'}, {'f', 'r'}, {'e', 's'}, {'z', 'h'},
                               {'j', 'a'}, {'k', 'o'}, {'r', 'u'}, {'t', 'h'}};

BOOL SendDeckCommand(DWORD command, const DECK_COMMAND_PARAMS& params) {
  return SendRecordByTitle(GHOST_LOADER_WND, command, &params, sizeof(params));
}

}  // namespace

// Gives the table index 0 to 7, 8 for the pair of zeros that stands for off, and -1 for a pair the
// table lacks. A zero first byte with a non-zero second one counts as unknown. OnDeckC6 relies on
// the negative value to find what it must repair.
int LangCodeToIndex(BYTE first, BYTE second) {
  if (first == 0) return second == 0 ? 8 : -1;
  for (int i = 0; i < 8; i++)
    if (first == static_cast<BYTE>(kLanguages[i][0]) && second == static_cast<BYTE>(kLanguages[i][1])) return i;
  return -1;
}

// Reverse of LangCodeToIndex for 0 to 8. Another index falls back to entry 0, English, so the
// table is not read outside its bounds.
void LangIndexToCode(int index, BYTE* pair) {
  if (index == 8) {
    pair[0] = pair[1] = 0;
    return;
  }
  if (index < 1 || index > 8) index = 0;
  pair[0] = static_cast<BYTE>(kLanguages[index][0]);
  pair[1] = static_cast<BYTE>(kLanguages[index][1]);
}

void CSetupFrm::RequestDeckSettings(int nGroup) {
  if (nGroup < 0 || nGroup > 2) return;
  DECK_COMMAND_PARAMS params = {};
  params.param[0] = kGroupCommand[nGroup];
  SendDeckCommand(kCommandRequest, params);
}

void CSetupFrm::InitialiseDeck() {
  DECK_COMMAND_PARAMS params = {};
  params.param[0] = static_cast<BYTE>(m_nParentalLevel + 1);
  SendDeckCommand(kCommandInitialise, params);
  if (FindWindow(NULL, GHOST_LOADER_WND) && m_hWnd) SetTimer(m_hWnd, TIMER_DECK_REQUEST, DECK_REQUEST_MS, NULL);
}

// Changes one field in a copy of the group's last packet and sends the whole group, so the other
// fields keep the values the deck last reported. Neither the cache nor the members the pages draw
// are touched here; they change when a packet comes in through OnDeckPacket.
void CSetupFrm::SetDeckSetting(int nItem, BYTE value, BYTE a, BYTE b, BYTE c) {
  int group;
  if (nItem == 0 || nItem == 1) group = 0;
  else if (nItem >= 2 && nItem <= 5) group = 1;
  else if (nItem >= 6 && nItem <= 9) group = 2;
  else return;
  const DECK_SETTINGS_PACKET& kept = m_DeckCache[group];
  // A group never received cannot be changed: there is nothing to patch.
  if (kept.code != kGroupStatus[group]) return;
  DECK_COMMAND_PARAMS params;
  static_assert(sizeof(params.param) == sizeof(kept.data), "a command carries a packet's data");
  memcpy(params.param, kept.data, sizeof(params.param));
  BYTE* d = params.param;
  switch (nItem) {
    // The low four bits are the video format and the high four are kept: 0x52 with value 1 becomes
    // 0x51.
    case 0: d[0] = static_cast<BYTE>((d[0] & 0xF0) | (value & 0x0F)); break;
    case 1: d[1] = value; break;
    case 2: d[1] = value; break;
    case 3: d[0] = value; break;
    case 4: d[5] = value, d[6] = a, d[7] = b, d[8] = c; break;
    case 5: d[2] = value; break;
    case 6:
    case 7:
    case 8: {
      // Items 6, 7 and 8 are the menu, audio and subtitle language, two bytes each: item 7 gives k
      // = 1 and fills d[2] and d[3].
      const int k = nItem - 6;
      d[2 * k] = value;
      d[2 * k + 1] = a;
      break;
    }
    case 9: d[6] = static_cast<BYTE>(value + 1); break;
  }
  m_nReRequestGroup = group;
  if (!FindWindow(NULL, GHOST_LOADER_WND)) return;
  SendDeckCommand(kGroupCommand[group], params);
  if (m_hWnd) SetTimer(m_hWnd, TIMER_DECK_REREQUEST, DECK_REREQUEST_MS, NULL);
  m_nReRequestCountdown = kRereadTicks;
}

void CSetupFrm::OnDeckPacket(const DECK_SETTINGS_PACKET& packet) {
  switch (packet.code) {
    case 0xC3: OnDeckC3(packet); break;
    case 0xC4: OnDeckC4(packet); break;
    case 0xC6: OnDeckC6(packet); break;
    default: break;
  }
}

void CSetupFrm::OnDeckC3(const DECK_SETTINGS_PACKET& packet) {
  const int format = packet.data[0] & 0x0F;
  if (format != m_nVideoFormat) {
    m_nVideoFormat = format;
    m_pSystem->InvalidateDeckPage(DECK_PAGE_VIDEO);
    m_pSystem->InvalidateDeckPage(DECK_PAGE_INITIALISE);
    m_ScreenTab.m_Factory.Invalidate();
  }
  m_byC3Data1 = packet.data[1];
  m_DeckCache[0] = packet;
}

void CSetupFrm::OnDeckC4(const DECK_SETTINGS_PACKET& packet) {
  const BYTE* d = packet.data;
  if (d[0] != m_byC4Data0) {
    m_byC4Data0 = d[0];
    m_pSystem->InvalidateDeckPage(DECK_PAGE_SPDIF);
  }
  // This byte holds the speaker sizes and, in its low two bits, the downmix, so a change repaints
  // two pages.
  if (d[1] != m_byC4Data1) {
    m_byC4Data1 = d[1];
    m_pSystem->InvalidateDeckPage(DECK_PAGE_SPEAKER);
    m_pSystem->InvalidateDeckPage(DECK_PAGE_OUTPUT);
  }
  if (d[2] != m_byC4Data2) {
    m_byC4Data2 = d[2];
    m_pSystem->InvalidateDeckPage(DECK_PAGE_OUTPUT);
  }
  if (memcmp(d + 5, m_byChannelDelay, sizeof(m_byChannelDelay)) != 0) {
    memcpy(m_byChannelDelay, d + 5, sizeof(m_byChannelDelay));
    m_pSystem->InvalidateDeckPage(DECK_PAGE_CHANNEL);
  }
  m_DeckCache[1] = packet;
}

// Takes the packet as a whole or not at all: one unknown language or a level outside 1 to 8 leaves
// the members and the cache as they were, and a corrected copy goes back to the deck.
void CSetupFrm::OnDeckC6(const DECK_SETTINGS_PACKET& packet) {
  const BYTE* d = packet.data;
  int index[3];
  BOOL valid = TRUE;
  for (int k = 0; k < 3; k++) {
    index[k] = LangCodeToIndex(d[2 * k], d[2 * k + 1]);
    if (index[k] < 0) valid = FALSE;
  }
  const BOOL levelValid = d[6] >= 1 && d[6] <= 8;
  if (valid && levelValid) {
    int* const kept[3] = {&m_nMenuLanguage, &m_nAudioLanguage, &m_nSubtitleLanguage};
    static const DeckPage kPages[3] = {DECK_PAGE_MENU_LANGUAGE, DECK_PAGE_AUDIO_LANGUAGE,
                                       DECK_PAGE_SUBTITLE_LANGUAGE};
    for (int k = 0; k < 3; k++) {
      if (index[k] == *kept[k]) continue;
      *kept[k] = index[k];
      m_pSystem->InvalidateDeckPage(kPages[k]);
    }
    if (d[6] != m_nParentalLevel + 1) {
      m_nParentalLevel = d[6] - 1;
      m_pSystem->InvalidateDeckPage(DECK_PAGE_PARENTAL);
    }
    m_DeckCache[2] = packet;
    return;
  }
  // The deck holds settings setup cannot show: it is put back to what setup
  // can, and every group read again.
  RETAILMSG(1, (TEXT("::SETUP: deck languages %02X%02X %02X%02X %02X%02X level %u repaired\r\n"), d[0], d[1], d[2],
                d[3], d[4], d[5], d[6]));
  DECK_COMMAND_PARAMS params;
  // Starts from the received bytes so that valid fields survive; a bad language becomes English
  // and a bad level 8, the highest.
  memcpy(params.param, d, sizeof(params.param));
  for (int k = 0; k < 3; k++)
    if (index[k] < 0) LangIndexToCode(0, &params.param[2 * k]);
  if (!levelValid) params.param[6] = kRepairLevel;
  SendDeckCommand(kGroupCommand[2], params);
  if (m_hWnd) SetTimer(m_hWnd, TIMER_DECK_REQUEST, DECK_REQUEST_MS, NULL);
}
