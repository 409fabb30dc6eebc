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

#include "RearPlayer.h"
#include "SamiText.h"

#define MOVIE_TIMER_SKIP 1000
#define MOVIE_TIMER_POSITION 1001
#define MOVIE_RENDERER_NAME TEXT("MES VIDRenderer Filter")

// Errors.
#define MOVIE_ERROR_NONE 0
#define MOVIE_ERROR_UNSUPPORTED 1
#define MOVIE_ERROR_NOT_FOUND 2

class CGhostMovie : public CRearPlayer {
 public:
  explicit CGhostMovie(CMediaplayWnd* pControl);
  ~CGhostMovie() override;

  // From the control window.
  void StartPlayback();
  void StopPlayback();

  LONG BuildMovieGraph(LPCWSTR pszPath);

  DWORD GetError() const { return m_dwError; }
  // The file of the graph, also the resume path.
  LPCWSTR GetCurrentPath() const { return m_Resume.szPath; }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPlayPause() override;
  void OnStop() override;
  void OnKey(WPARAM vk) override;
  void OnGraphEvent() override;
  LONG PlayerLevel() const override { return m_pControl->m_lMovieLevel; }
  void OnSkipKey(WORD wDirection);
  void OnSkipTimer();
  void OnSize();
  void Teardown();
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

  // m_Resume: mode, resume seconds, resume flag; szPath the current path.
  BOOL m_bHasVideoWindow;
  BOOL m_bSubtitles;
  DWORD m_dwError;
  BOOL m_bStopLatch;
  BOOL m_bPendingStart;
  UINT m_uTick;
  CSamiText m_Sami;
  WCHAR m_szLastSubtitle[REAR_PATH_CHARS];
  BOOL m_bRearTextOpen;
  BOOL m_bTextShown;
  CRITICAL_SECTION m_csTick;
};

// The AVI demultiplexer's failure value; FALSE (logged) when it cannot be read.
BOOL ReadDemuxError(DWORD* pdwValue);
void ClearDemuxError();
