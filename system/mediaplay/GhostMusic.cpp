/*
 * Plays the rear zone's songs one DirectShow graph at a time. StartPlayback only loads the resume
 * point and the playlist; the first play command then finds no graph, and OnPlayPause builds one
 * for the current entry. The end of a song and the skip keys meet in one 500 ms timer, whose
 * handler picks the next entry and rebuilds. Whatever ends a session writes the resume point
 * first, because Teardown wipes the path and position it is made from.
 */
#include "GhostMusic.h"

#include "PlayableFile.h"
#include "kvo_messages.h"

CGhostMusic::CGhostMusic(CMediaplayWnd* pControl)
    : CRearPlayer(pControl), m_bRendering(FALSE), m_bFailed(FALSE), m_bResumeSeek(FALSE) {
  m_szPath[0] = 0;
}

CGhostMusic::~CGhostMusic() {}

LONG CGhostMusic::BuildMusicGraph(LPCWSTR pszFile) {
  if (m_pControl->m_dwActive == REAR_PLAYER_NONE) return -1;
  BeginBuild();
  // The path is copied before Teardown, which empties m_szPath, so a caller may pass
  // GetCurrentPath(). wcsncpy leaves a truncated copy unterminated, hence the explicit zero.
  WCHAR szPath[REAR_PATH_CHARS];
  wcsncpy(szPath, pszFile, REAR_PATH_CHARS - 1);
  szPath[REAR_PATH_CHARS - 1] = 0;
  Teardown();
  m_bFailed = FALSE;

  // Stays -1 for a file that is absent, refused or cannot be rendered, and those cases also set
  // m_bFailed. Other failures return their HRESULT with m_bFailed still FALSE.
  LONG lResult = -1;
  HRESULT hr;
  if (!IsExistFile(szPath) || !IsPlayableFile(szPath)) {
    m_bFailed = TRUE;
    m_dwPlayState = REAR_STATE_STOPPED;
  } else if (FAILED(hr = m_Graph.Create())) {
    lResult = hr;
  } else {
    // During RenderFile the graph exists but has no control interface yet, so OnStop and the
    // play/pause key test this flag and do nothing.
    m_bRendering = TRUE;
    hr = m_Graph.m_pGraph->RenderFile(szPath, NULL);
    m_bRendering = FALSE;
    if (FAILED(hr)) {
      Teardown();
      m_bFailed = TRUE;
      m_dwPlayState = REAR_STATE_STOPPED;
      RETAILMSG(1, (TEXT("### REARMULTI:RENDER::ReturnError!! \r\n")));
    } else if (FAILED(hr = m_Graph.QueryInterfaces())) {
      lResult = hr;
    } else if (FAILED(hr = m_Graph.m_pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hWnd), WM_PLAYER_GRAPH_EVENT,
                                                                0))) {
      lResult = hr;
    } else {
      _snwprintf(m_szPath, ARRAYSIZE(m_szPath), TEXT("%s"), szPath);
      m_Graph.m_pSeeking->GetDuration(&m_llDuration);
      lResult = m_Graph.m_pSeeking->GetCurrentPosition(&m_llPosition);
      // Teardown left the state stopped and the graph now exists, so OnPlayPause takes its run
      // branch here instead of building again. The state is playing afterwards only if Run
      // succeeded, which the fMultiPlaying write below depends on.
      SendMessage(m_hWnd, WM_COMMAND, IDM_PLAY_PAUSE, 0);
      ApplyVolume();
      if (m_dwPlayState == REAR_STATE_PLAYING) WriteMultiPlaying(MultiPlayingOf(szPath));
      SetTimer(m_hWnd, MUSIC_TIMER_POSITION, 500, NULL);
    }
  }
  EndBuild();
  return lResult;
}

void CGhostMusic::Teardown() {
  KillTimer(m_hWnd, MUSIC_TIMER_POSITION);
  if (m_Graph.Exists() && SUCCEEDED(m_Graph.Stop())) {
    m_dwPlayState = REAR_STATE_STOPPED;
    m_llPosition = 0;
  }
  m_Graph.Release();
  m_szPath[0] = 0;
  m_dwPlayState = REAR_STATE_STOPPED;
  m_llPosition = 0;
  m_llDuration = 0;
  m_llSaved = 0;
}

void CGhostMusic::WriteResume() {
  LONGLONG llPos = m_llSaved;
  if (m_dwPlayState != REAR_STATE_STOPPED) m_Graph.GetPosition(&llPos);
  // The song's path goes into a copy, so m_Resume keeps the resume path that OnPlayPause compares
  // with.
  REAR_RESUME r = m_Resume;
  _snwprintf(r.szPath, ARRAYSIZE(r.szPath), TEXT("%s"), m_szPath);
  WriteMusicResume(&r, ResumeSecondsOf(llPos));
}

// With a graph this toggles: playing pauses, while paused and stopped both run, and a failed call
// leaves the state alone. Without one it builds the current entry, and an empty playlist does
// nothing.
void CGhostMusic::OnPlayPause() {
  if (m_Graph.Exists()) {
    HRESULT hr;
    if (m_dwPlayState == REAR_STATE_PLAYING) {
      if (FAILED(hr = m_Graph.Pause())) return;
      m_dwPlayState = REAR_STATE_PAUSED;
    } else {
      if (FAILED(hr = m_Graph.Run())) return;
      m_dwPlayState = REAR_STATE_PLAYING;
    }
    m_Graph.GetPosition(&m_llPosition);
    return;
  }
  if (!m_posCurrent) return;
  // The resume seconds belong to the resume path's song, and only to the
  // first play after the start.
  const BOOL bSeek = m_bResumeSeek && _wcsicmp(m_posCurrent->text, m_Resume.szPath) == 0;
  // Cleared before the build, so a first song that fails also uses up the resume seek.
  m_bResumeSeek = FALSE;
  LONG r = BuildMusicGraph(m_posCurrent->text);
  // Seconds become 100 ns units, so 90 s is 900000000. The cast comes before the multiplication
  // because a 32-bit product would wrap from 430 s on.
  if (r >= 0 && !m_bFailed && bSeek) m_Graph.SeekTo(static_cast<LONGLONG>(m_Resume.dwResumeSeconds) * 10000000);
}

// Rewinds and pauses but keeps the graph, so the next play command starts the same song from its
// beginning without a rebuild.
void CGhostMusic::OnStop() {
  if (!m_Graph.Exists() || m_bRendering) return;
  m_Graph.GetPosition(&m_llPosition);
  m_llSaved = m_llPosition;
  m_Graph.SeekTo(0);
  m_Graph.Pause();
  m_dwPlayState = REAR_STATE_PAUSED;
  m_llPosition = 0;
}

void CGhostMusic::OnSkipTimer() {
  KillTimer(m_hWnd, MUSIC_TIMER_SKIP);
  // StopPlayback does not kill the skip timer, so it can still fire once no player is active; that
  // skip, or one due during a build, is dropped.
  if (m_pControl->m_bBuilding || m_pControl->m_dwActive == REAR_PLAYER_NONE) return;
  m_bEnded = FALSE;
  BOOL bStarted = FALSE;
  if (m_Resume.dwMode == REAR_MODE_REPEAT_ONE) {
    bStarted = TRUE;
  } else {
    STR_LIST_POSITION next = NULL;
    if (m_posCurrent) {
      if (m_wDirection == REAR_SKIP_PREV && m_Playlist.count == 1) {
        // Previous on the only song stops it rather than playing it again.
        if (m_Graph.Exists() && SUCCEEDED(m_Graph.Stop())) m_llPosition = 0;
        m_dwPlayState = REAR_STATE_STOPPED;
        return;
      }
      next = NeighbourEntry();
      if (next) {
        m_posCurrent = next;
        bStarted = TRUE;
      }
    }
    // With no neighbour the list wraps: of three songs, previous selects the third and next the
    // first. bStarted stays FALSE, so the song is loaded but not left playing.
    if (!next)
      m_posCurrent = (m_Playlist.count == 1 || m_wDirection == REAR_SKIP_PREV) ? m_Playlist.tail : m_Playlist.head;
  }
  Teardown();
  if (m_posCurrent) BuildMusicGraph(m_posCurrent->text);
  // The build above ends by starting playback, so the stop has to follow it to leave the song
  // paused at zero.
  if (!bStarted) SendMessage(m_hWnd, WM_COMMAND, IDM_STOP, 0);
}

void CGhostMusic::OnGraphEvent() {
  m_Graph.DrainEvents([this](LONG lCode) {
    if (lCode != EC_COMPLETE) return TRUE;
    m_bEnded = TRUE;
    m_dwPlayState = REAR_STATE_STOPPED;
    m_llPosition = 0;
    if (m_Resume.dwMode == REAR_MODE_REPEAT_ONE) {
      Teardown();
      if (m_posCurrent) BuildMusicGraph(m_posCurrent->text);
      return FALSE;  // a new graph: its events are its own
    }
    // Leaving the change of song to the timer keeps this graph alive while the loop goes on
    // draining its events.
    KillTimer(m_hWnd, MUSIC_TIMER_POSITION);
    m_wDirection = REAR_SKIP_NEXT;
    SetTimer(m_hWnd, MUSIC_TIMER_SKIP, 500, NULL);
    return TRUE;
  });
}

void CGhostMusic::OnKey(WPARAM vk) {
  switch (vk) {
    case REAR_VK_NEXT:
    case REAR_VK_PREV:
      m_wDirection = vk == REAR_VK_NEXT ? REAR_SKIP_NEXT : REAR_SKIP_PREV;
      // Setting the same timer again restarts it, so several presses within half a second make one
      // skip, in the last direction.
      SetTimer(m_hWnd, MUSIC_TIMER_SKIP, 500, NULL);
      break;
    case REAR_VK_STOP:
      SendMessage(m_hWnd, WM_COMMAND, IDM_STOP, 0);
      break;
    case REAR_VK_PLAY_PAUSE:
      if (m_Graph.Exists() && !m_bRendering) SendMessage(m_hWnd, WM_COMMAND, IDM_PLAY_PAUSE, 0);
      break;
  }
}

void CGhostMusic::StartPlayback() {
  m_bEnded = FALSE;
  ReadMusicResume(&m_Resume);
  LoadPlaylist(AUDIO_PLAYLIST_FILE);
  STR_LIST_POSITION posResume = FindResumeEntry(&m_Playlist, m_Resume.szPath, TRUE, TRUE);
  m_posCurrent = posResume ? posResume : m_Playlist.head;
  m_bResumeSeek = posResume != NULL;
}

void CGhostMusic::StopPlayback() {
  WriteResume();
  Teardown();
  WriteMultiPlaying(0);
}

LRESULT CGhostMusic::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      // Teardown kills only the position timer, so the skip timer is ended here.
      KillTimer(hWnd, MUSIC_TIMER_SKIP);
      WriteResume();
      EmptyLists();
      Teardown();
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wParam == MUSIC_TIMER_SKIP)
        OnSkipTimer();
      else if (wParam == MUSIC_TIMER_POSITION)
        m_Graph.GetPosition(&m_llPosition);
      return 0;
  }
  return CRearPlayer::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
