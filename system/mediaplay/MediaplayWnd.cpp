/*
 * Receives the commands for the rear zone and passes them to whichever player is active.
 * m_dwActive decides the target: a start sets it, a stop clears it, and keys, voice mute and
 * volume changes follow it. The players read the levels and the build flag from this window, so it
 * must outlive them. MediaplayMain creates the three windows on one thread and runs their shared
 * message loop.
 */
#include "MediaplayWnd.h"

#include <objbase.h>

#include "GhostMovie.h"
#include "GhostMusic.h"
#include "kvo_messages.h"
#include "sysapi.h"

LONG RearVolume(BOOL bVoiceMute, LONG lPlayerLevel, LONG lCommonLevel) {
  if (bVoiceMute) return -10000;
  // In hundredths of a dB, a player step adds 4 dB and a common step takes off 2 dB. Levels 0 and
  // 0 give -4200; player 7 with common -7 gives 2800 + 1400 - 4200 = 0, full volume.
  LONG v = 400 * lPlayerLevel - 200 * lCommonLevel - 4200;
  if (v < -10000) v = -10000;
  if (v > 0) v = 0;
  return v;
}

DWORD MultiPlayingOf(LPCWSTR pszPath) {
  // The length test guards the read of index 5. In "\MUL_USB\a.mp3" that character is 'U', giving
  // 0x8001; the comparison is case-sensitive.
  if (!pszPath || wcslen(pszPath) < 6) return 0;
  if (pszPath[5] == 'S') return 0x8000;
  if (pszPath[5] == 'U') return 0x8001;
  return 0;
}

void WriteMultiPlaying(DWORD dwValue) {
  HKEY hKey;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\System"), 0, 0, &hKey) == ERROR_SUCCESS) {
    if (RegSetValueEx(hKey, TEXT("fMultiPlaying"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                      sizeof(dwValue)) == ERROR_SUCCESS) {
      RegCloseKey(hKey);
      return;
    }
    RegCloseKey(hKey);
  }
  RETAILMSG(1, (TEXT("*** ATAPI::Flag '%s' Registry write Error\r\n"), TEXT("fMultiPlaying")));
}

void TellConductor(WPARAM wParam) {
  // The conductor is looked up by window title, not class. SendMessage then blocks until the
  // conductor has handled the message.
  HWND hConductor = FindWindow(NULL, MEDIAPLAY_CONDUCTOR);
  if (hConductor) SendMessage(hConductor, WM_REAR_PLAY, wParam, 0);
}

CMediaplayWnd::CMediaplayWnd()
    : m_bBuilding(0),
      m_dwRegion(0),
      m_dwEdition(0),
      m_dwActive(REAR_PLAYER_NONE),
      m_lCommonLevel(0),
      m_lMovieLevel(0),
      m_lMusicLevel(0),
      m_pMovie(NULL),
      m_pMusic(NULL) {}

HWND CMediaplayWnd::ActiveWindow() const {
  if (m_dwActive == REAR_PLAYER_MOVIE && m_pMovie) return m_pMovie->GetSafeHwnd();
  if (m_dwActive == REAR_PLAYER_MUSIC && m_pMusic) return m_pMusic->GetSafeHwnd();
  return NULL;
}

void CMediaplayWnd::OnRearPlay(WPARAM wParam, LPARAM lParam) {
  if (lParam == 1) {
    if (m_dwActive != REAR_PLAYER_NONE) return;  // the conductor stops one before it starts the other
    if (wParam == REAR_PLAY_MOVIE && m_pMovie) {
      m_dwActive = REAR_PLAYER_MOVIE;
      m_pMovie->StartPlayback();
      if (IsExistFile(VIDEO_PLAYLIST_FILE)) SendMessage(m_pMovie->GetSafeHwnd(), WM_COMMAND, IDM_PLAY_PAUSE, 0);
    } else if (wParam == REAR_PLAY_MUSIC && m_pMusic) {
      // Set before playback starts, because BuildMusicGraph refuses to build while no player is
      // active. StartPlayback builds nothing itself; the play command below does, and only when
      // the playlist file exists.
      m_dwActive = REAR_PLAYER_MUSIC;
      m_pMusic->StartPlayback();
      if (IsExistFile(AUDIO_PLAYLIST_FILE)) SendMessage(m_pMusic->GetSafeHwnd(), WM_COMMAND, IDM_PLAY_PAUSE, 0);
    }
    return;
  }
  if (lParam != 0) return;
  if (wParam == REAR_PLAY_MOVIE && m_dwActive == REAR_PLAYER_MOVIE && m_pMovie) {
    m_dwActive = REAR_PLAYER_NONE;
    m_pMovie->StopPlayback();
  } else if (wParam == REAR_PLAY_MUSIC && m_dwActive == REAR_PLAYER_MUSIC && m_pMusic) {
    // Cleared before the teardown, so messages arriving from here on find no active player.
    m_dwActive = REAR_PLAYER_NONE;
    m_pMusic->StopPlayback();
  } else {
    return;
  }
  // A stop that ends a build tells the conductor the build is over.
  if (FindWindow(NULL, MEDIAPLAY_CONDUCTOR) && m_bBuilding) TellConductor(0);
}

LRESULT CMediaplayWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      m_dwRegion = GetLCIDNumber();
      m_dwEdition = GetBuyerCode(0);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // The players are told first, so the music player writes its resume point and releases its
      // graph before this window finishes.
      if (m_pMovie && m_pMovie->GetSafeHwnd()) SendMessage(m_pMovie->GetSafeHwnd(), WM_DESTROY, 0, 0);
      if (m_pMusic && m_pMusic->GetSafeHwnd()) SendMessage(m_pMusic->GetSafeHwnd(), WM_DESTROY, 0, 0);
      SendMessage(hWnd, WM_DESTROY, 0, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
      return 0;
    case WM_KEYUP: {
      // Keys released during a build are dropped, not kept for later.
      if (m_bBuilding) return 0;
      HWND hPlayer = ActiveWindow();
      if (hPlayer) SendMessage(hPlayer, WM_KEYUP, wParam, 0);
      return 0;
    }
    case WM_REAR_CAM_INFO:
      return 0;
    case WM_MEDIA_VOICE_MUTE: {
      HWND hPlayer = ActiveWindow();
      if (hPlayer) SendMessage(hPlayer, WM_MEDIA_VOICE_MUTE, wParam, 0);
      return 0;
    }
    case WM_SOURCE_OFFSET: {
      // Offsets arrive with 7 as the middle, so wParam 0x000A0007 means movie level 0 and music
      // level 3.
      LONG lMovie = static_cast<LONG>(LOWORD(wParam)) - 7;
      LONG lMusic = static_cast<LONG>(HIWORD(wParam)) - 7;
      LONG lCommon = static_cast<LONG>(lParam) - 7;
      if (lMovie == m_lMovieLevel && lMusic == m_lMusicLevel && lCommon == m_lCommonLevel) return 0;
      // The levels are stored even with no player active, ready for the next one to start. The
      // message sent on carries no values, since a player reads its level from this window.
      m_lMovieLevel = lMovie;
      m_lMusicLevel = lMusic;
      m_lCommonLevel = lCommon;
      HWND hPlayer = ActiveWindow();
      if (hPlayer) SendMessage(hPlayer, WM_SOURCE_OFFSET, 0, 0);
      return 0;
    }
    case WM_REAR_PLAY:
      OnRearPlay(wParam, lParam);
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

int MediaplayMain(HINSTANCE hInstance) {
  HANDLE hMutex = CreateMutex(NULL, TRUE, MEDIAPLAY_NAME);
  // A second instance brings the running one's window forward and returns -1, or returns 0 if that
  // window cannot be found.
  if (hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND hWnd = FindWindow(MEDIAPLAY_NAME, NULL);
    CloseHandle(hMutex);
    if (!hWnd) return 0;
    SetForegroundWindow(hWnd);
    return -1;
  }
  // Only ownership is given up. The open handle keeps the name in existence, and that is what a
  // later instance detects.
  if (hMutex) ReleaseMutex(hMutex);
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  InitCommonControls();

  static CMediaplayWnd s_Control;
  static CGhostMovie s_Movie(&s_Control);
  static CGhostMusic s_Music(&s_Control);
  s_Control.SetPlayers(&s_Movie, &s_Music);
  const DWORD dwExStyle = 0x04000000;
  s_Movie.Create(dwExStyle, GHOST_MOVIE_NAME, GHOST_MOVIE_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, hInstance);
  s_Music.Create(dwExStyle, GHOST_MUSIC_NAME, GHOST_MUSIC_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, hInstance);
  // Created last, so both players already have their windows when a start message can first reach
  // this one.
  s_Control.Create(dwExStyle, MEDIAPLAY_NAME, MEDIAPLAY_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, hInstance);
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  CoUninitialize();
  if (hMutex) CloseHandle(hMutex);
  return 0;
}
