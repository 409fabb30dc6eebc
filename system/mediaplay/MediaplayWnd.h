// mediaplay: the rear zone's movie and music players. The control window
// "KVO_Mediaplay" takes the conductor's start and stop, volume, voice-mute
// and key messages and hands them to the active player, one of two hidden
// windows (CGhostMovie, CGhostMusic).
#pragma once

#include "twnd.h"

#define MEDIAPLAY_NAME TEXT("KVO_Mediaplay")
#define GHOST_MOVIE_NAME TEXT("KVO_Ghost_Movie")
#define GHOST_MUSIC_NAME TEXT("KVO_Ghost_Music")
#define MEDIAPLAY_CONDUCTOR TEXT("KVO_Conductor")

#define IDM_PLAY_PAUSE 40006
#define IDM_STOP 40007

// WM_REAR_PLAY's wParam.
#define REAR_PLAY_MOVIE 7
#define REAR_PLAY_MUSIC 8

// Active player.
#define REAR_PLAYER_NONE 0
#define REAR_PLAYER_MOVIE 1
#define REAR_PLAYER_MUSIC 2

// Play states.
#define REAR_STATE_STOPPED 0
#define REAR_STATE_PAUSED 1
#define REAR_STATE_PLAYING 2

// The rear media keys (virtual keys).
#define REAR_VK_NEXT 0xB0
#define REAR_VK_PREV 0xB1
#define REAR_VK_STOP 0xB2
#define REAR_VK_PLAY_PAUSE 0xB3

class CGhostMovie;
class CGhostMusic;

class CMediaplayWnd : public TWnd {
 public:
  CMediaplayWnd();

  // The players this window hands messages to; set before it is created.
  void SetPlayers(CGhostMovie* pMovie, CGhostMusic* pMusic) {
    m_pMovie = pMovie;
    m_pMusic = pMusic;
  }

  // Shared with both players.
  DWORD m_bBuilding;  // 1 while either player builds a graph
  DWORD m_dwRegion;
  DWORD m_dwEdition;
  DWORD m_dwActive;  // REAR_PLAYER_...
  LONG m_lCommonLevel;
  LONG m_lMovieLevel;
  LONG m_lMusicLevel;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND ActiveWindow() const;
  void OnRearPlay(WPARAM wParam, LPARAM lParam);

  CGhostMovie* m_pMovie;
  CGhostMusic* m_pMusic;
};

// The volume (hundredths of a dB) a player sets for its level.
LONG RearVolume(BOOL bVoiceMute, LONG lPlayerLevel, LONG lCommonLevel);
// fMultiPlaying for the file that starts playing: 0x8000 under "\MUL_SD\",
// 0x8001 under "\MUL_USB\" (the sixth character), else 0.
DWORD MultiPlayingOf(LPCWSTR pszPath);
void WriteMultiPlaying(DWORD dwValue);
// WM_REAR_PLAY (wParam, 0) to the conductor, when it runs.
void TellConductor(WPARAM wParam);

// The program: one instance, its three windows and message loop.
int MediaplayMain(HINSTANCE hInstance);
