// CGhostMusic: mediaplay's hidden window "KVO_Ghost_Music", the rear
// zone's music player: one graph per song of the front player's music
// playlist, protected Windows Media songs refused, the resume point in the
// resume file it shares with the front player. Nothing is drawn.
#pragma once

#include "MediaGraph.h"
#include "MediaplayWnd.h"
#include "RearFiles.h"

#define MUSIC_TIMER_POSITION 501
#define MUSIC_TIMER_SKIP 502

class CGhostMusic : public TWnd {
 public:
  explicit CGhostMusic(CMediaplayWnd* pControl);
  ~CGhostMusic() override;

  void StartPlayback();
  void StopPlayback();

  LONG BuildMusicGraph(LPCWSTR pszPath);

  DWORD GetPlayState() const { return m_dwPlayState; }
  BOOL IsFailed() const { return m_bFailed; }
  BOOL HasGraph() const { return m_Graph.Exists(); }
  DWORD GetMode() const { return m_Resume.dwMode; }
  LPCWSTR GetCurrentPath() const { return m_szPath; }
  LPCWSTR GetCurrentEntry() const { return m_posCurrent ? m_posCurrent->text : NULL; }
  LONGLONG GetGraphPosition();
  LONG GetVolume();

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPlayPause();
  void OnStop();
  void OnKey(WPARAM vk);
  void OnSkipTimer();
  void OnGraphEvent();
  void Teardown();
  void ApplyVolume();
  void WriteResume();

  CMediaplayWnd* m_pControl;
  BOOL m_bRendering;
  BOOL m_bFailed;
  REAR_RESUME m_Resume;  // mode, resume seconds, kept values and folder; szPath: the resume path
  BOOL m_bResumeSeek;    // the first play is still to seek to the resume seconds
  BOOL m_bVoiceMute;
  STR_LIST_POSITION m_posCurrent;
  WORD m_wDirection;
  CMediaGraph m_Graph;
  STR_LIST m_Playlist;
  STR_LIST m_Shuffled;
  WCHAR m_szPath[REAR_PATH_CHARS];
  DWORD m_dwPlayState;
  LONGLONG m_llPosition;
  LONGLONG m_llDuration;
  LONGLONG m_llSaved;
  BOOL m_bEnded;
};
