// CGhostMovie: mediaplay's hidden window "KVO_Ghost_Movie", the rear
// zone's movie player. One graph per file of the front player's movie
// playlist, its picture on the rear output only, its subtitles and error
// lines drawn by layerctl.
//
// The subtitle tick runs on the multimedia timer's thread. It shares the
// subtitle store, the rear-text flags and the last text with the window's
// thread under m_csTick, which is never held across a send; the window's
// thread stops the tick (the kill waits for a tick in flight) before it
// tears the graph down or sends anything that takes a subtitle away.
#pragma once

#include <mmsystem.h>

#include "MediaGraph.h"
#include "MediaplayWnd.h"
#include "RearFiles.h"
#include "SamiText.h"

#define MOVIE_TIMER_SKIP 1000
#define MOVIE_TIMER_POSITION 1001
#define MOVIE_RENDERER_NAME TEXT("MES VIDRenderer Filter")

// Errors.
#define MOVIE_ERROR_NONE 0
#define MOVIE_ERROR_UNSUPPORTED 1
#define MOVIE_ERROR_NOT_FOUND 2

class CGhostMovie : public TWnd {
 public:
  explicit CGhostMovie(CMediaplayWnd* pControl);
  ~CGhostMovie() override;

  // From the control window.
  void StartPlayback();
  void StopPlayback();

  LONG BuildMovieGraph(LPCWSTR pszPath);

  DWORD GetPlayState() const { return m_dwPlayState; }
  DWORD GetError() const { return m_dwError; }
  DWORD GetMode() const { return m_Resume.dwMode; }
  BOOL IsEnded() const { return m_bEnded; }
  BOOL HasGraph() const { return m_Graph.Exists(); }
  LPCWSTR GetCurrentPath() const { return m_Resume.szPath; }
  // The current entry's path; NULL without one.
  LPCWSTR GetCurrentEntry() const { return m_posCurrent ? m_posCurrent->text : NULL; }
  const STR_LIST* GetPlaylist() const { return &m_Playlist; }
  LONGLONG GetGraphPosition();

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPlayPause();
  void OnStop();
  void OnKey(WPARAM vk);
  void OnSkipKey(WORD wDirection);
  void OnSkipTimer();
  void OnGraphEvent();
  void OnSize();
  void Teardown();
  void EndBuild();
  void ApplyVolume();
  void WriteResume();
  void ResetPlayState();

  // Rear text through layerctl.
  void SendRearVideoText(DWORD dwCode, LPCWSTR pszText);
  void PrepareRearText();
  void ClearShownText();  // CD_REARVID_CLEAR when a text is shown
  void CloseRearText();   // CD_REARVID_END when the rear text is open

  // The renderer's private controls; failures are logged only.
  void RenderDisplay(DWORD dwDevice, BOOL bOn);
  void RenderRect(LONG x, LONG y, LONG cx, LONG cy, DWORD dwReserved, BOOL bStretch, DWORD dwDevice);
  void RenderScreen(BOOL bAttach);

  void StartTick();
  void KillTick();
  static void CALLBACK SubtitleTick(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
  void OnSubtitleTick();

  CMediaplayWnd* m_pControl;
  CMediaGraph m_Graph;
  REAR_RESUME m_Resume;  // mode, resume seconds, resume flag; szPath: the current path
  DWORD m_dwPlayState;
  LONGLONG m_llPosition;
  LONGLONG m_llDuration;
  LONGLONG m_llSaved;
  BOOL m_bHasVideoWindow;
  BOOL m_bSubtitles;
  BOOL m_bEnded;
  DWORD m_dwError;
  BOOL m_bStopLatch;
  BOOL m_bPendingStart;
  BOOL m_bVoiceMute;
  UINT m_uTick;
  CSamiText m_Sami;
  WCHAR m_szLastSubtitle[REAR_PATH_CHARS];
  BOOL m_bRearTextOpen;
  BOOL m_bTextShown;
  STR_LIST_POSITION m_posCurrent;
  WORD m_wDirection;
  STR_LIST m_Playlist;
  STR_LIST m_Shuffled;
  CRITICAL_SECTION m_csTick;
};

// The AVI demultiplexer's failure value; FALSE (logged) when it cannot be read.
BOOL ReadDemuxError(DWORD* pdwValue);
void ClearDemuxError();
