/*
 * Holds the state and message handling the rear players have in common; the derived class supplies
 * the reactions to keys, commands and graph events, and its own volume level. LoadPlaylist fills
 * m_Playlist and a shuffled list that shares its texts. m_posCurrent is a position in m_Playlist,
 * and NeighbourEntry steps from it. Mute and level messages both end in ApplyVolume.
 */
#include "RearPlayer.h"

#include "keybeep.h"
#include "kvo_messages.h"

CRearPlayer::CRearPlayer(CMediaplayWnd* pControl)
    : m_pControl(pControl),
      m_bVoiceMute(FALSE),
      m_posCurrent(NULL),
      m_wDirection(REAR_SKIP_NEXT),
      m_dwPlayState(REAR_STATE_STOPPED),
      m_llPosition(0),
      m_llDuration(0),
      m_llSaved(0),
      m_bEnded(FALSE) {
  memset(&m_Resume, 0, sizeof(m_Resume));
  StrListInit(&m_Playlist);
  StrListInit(&m_Shuffled);
}

CRearPlayer::~CRearPlayer() { EmptyLists(); }

LONGLONG CRearPlayer::GetGraphPosition() {
  LONGLONG ll = 0;
  m_Graph.GetPosition(&ll);
  return ll;
}

LONG CRearPlayer::GetVolume() {
  LONG l = 1;
  if (m_Graph.m_pAudio) m_Graph.m_pAudio->get_Volume(&l);
  return l;
}

void CRearPlayer::ApplyVolume() { m_Graph.ApplyVolume(m_bVoiceMute, PlayerLevel(), m_pControl->m_lCommonLevel); }

// Each call needs a matching EndBuild, after a failed build too, as only that clears the flag in
// this class.
void CRearPlayer::BeginBuild() {
  TellConductor(1);
  m_pControl->m_bBuilding = 1;
}

void CRearPlayer::EndBuild() {
  TellConductor(0);
  m_pControl->m_bBuilding = 0;
}

STR_LIST_POSITION CRearPlayer::NeighbourEntry() const {
  if (!m_posCurrent) return NULL;
  // ShuffledNeighbour answers with an index into m_Playlist, not m_Shuffled, so the result is a
  // playlist position in both modes.
  if (m_Resume.dwMode == REAR_MODE_SHUFFLE)
    return StrListFindIndex(&m_Playlist, ShuffledNeighbour(&m_Playlist, &m_Shuffled, m_posCurrent->text, m_wDirection));
  return PlaylistNeighbour(&m_Playlist, m_posCurrent->text, m_wDirection);
}

void CRearPlayer::LoadPlaylist(LPCWSTR pszFile) {
  EmptyLists();
  ReadPlaylist(pszFile, &m_Playlist);
  MakeShuffledList(&m_Playlist, &m_Shuffled);
}

void CRearPlayer::EmptyLists() {
  // The shuffled list goes first, since the next call frees the texts it points to; m_posCurrent
  // is cleared because its entry is gone.
  EmptyPlaylist(&m_Shuffled, FALSE);
  EmptyPlaylist(&m_Playlist, TRUE);
  m_posCurrent = NULL;
}

LRESULT CRearPlayer::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CLOSE:
      SendMessage(hWnd, WM_DESTROY, 0, 0);
      return 0;
    // Presses are swallowed and OnKey runs on release, so a held key acts once.
    case WM_KEYDOWN:
      return 0;
    case WM_KEYUP:
      OnKey(wParam);
      RequestKeyBeep(0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDM_PLAY_PAUSE) {
        OnPlayPause();
        return 0;
      }
      if (LOWORD(wParam) == IDM_STOP) {
        OnStop();
        return 0;
      }
      break;
    case WM_PLAYER_GRAPH_EVENT:
      OnGraphEvent();
      return 0;
    case WM_MEDIA_VOICE_MUTE:
      if (m_Graph.m_pAudio) {
        m_bVoiceMute = wParam != 0;
        ApplyVolume();
      }
      return 0;
    case WM_SOURCE_OFFSET:
      ApplyVolume();
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
