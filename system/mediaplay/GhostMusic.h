// CGhostMusic: mediaplay's hidden window "KVO_Ghost_Music", the rear
// zone's music player: one graph per song of the front player's music
// playlist, protected Windows Media songs refused, the resume point in the
// resume file it shares with the front player. Nothing is drawn.
#pragma once

#include "RearPlayer.h"

#define MUSIC_TIMER_POSITION 501
#define MUSIC_TIMER_SKIP 502

class CGhostMusic : public CRearPlayer {
 public:
  explicit CGhostMusic(CMediaplayWnd* pControl);
  ~CGhostMusic() override;

  void StartPlayback();
  void StopPlayback();

  LONG BuildMusicGraph(LPCWSTR pszPath);

  BOOL IsFailed() const { return m_bFailed; }
  LPCWSTR GetCurrentPath() const { return m_szPath; }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPlayPause() override;
  void OnStop() override;
  void OnKey(WPARAM vk) override;
  void OnGraphEvent() override;
  LONG PlayerLevel() const override { return m_pControl->m_lMusicLevel; }
  void OnSkipTimer();
  void Teardown();
  void WriteResume();

  // m_Resume: mode, resume seconds, kept values and folder; szPath the
  // resume path.
  BOOL m_bRendering;
  BOOL m_bFailed;
  BOOL m_bResumeSeek;  // the first play is still to seek to the resume seconds
  WCHAR m_szPath[REAR_PATH_CHARS];
};
