// A rear player's graph of one file and the interfaces it plays it through.
#pragma once

#include <dshow.h>

class CMediaGraph {
 public:
  CMediaGraph();
  ~CMediaGraph() { Release(); }

  BOOL Exists() const { return m_pGraph != NULL; }
  // A new filter graph.
  HRESULT Create();
  // Media control, media event, media seeking, video window, basic video
  // and basic audio, in that order; the first failure is returned.
  HRESULT QueryInterfaces();
  // Events notify hWnd (WM_PLAYER_GRAPH_EVENT); reads the duration and the
  // position; the result of reading the position.
  HRESULT Attach(HWND hWnd, LONGLONG* pllDuration, LONGLONG* pllPosition);
  // Stops the graph (S_OK: it stopped) and releases every interface.
  HRESULT StopAndRelease();
  void Release();

  HRESULT Run() { return m_pControl ? m_pControl->Run() : E_POINTER; }
  HRESULT Pause() { return m_pControl ? m_pControl->Pause() : E_POINTER; }
  HRESULT Stop() { return m_pControl ? m_pControl->Stop() : E_POINTER; }
  HRESULT GetPosition(LONGLONG* pll);
  // Absolute, the stop left as it is.
  HRESULT SeekTo(LONGLONG llPosition);
  // The volume for a player level, when the graph has an audio interface.
  void ApplyVolume(BOOL bVoiceMute, LONG lPlayerLevel, LONG lCommonLevel);
  // Takes every waiting event; each one's parameters are freed. `OnEvent`
  // returns FALSE to stop draining (the graph may be gone by then).
  template <typename F>
  void DrainEvents(F OnEvent) {
    LONG lCode;
    LONG_PTR p1, p2;
    while (m_pEvent && m_pEvent->GetEvent(&lCode, &p1, &p2, 0) == S_OK) {
      if (FAILED(m_pEvent->FreeEventParams(lCode, p1, p2))) break;
      if (!OnEvent(lCode)) break;
    }
  }

  IGraphBuilder* m_pGraph;
  IMediaControl* m_pControl;
  IMediaEventEx* m_pEvent;
  IVideoWindow* m_pVideoWindow;
  IBasicAudio* m_pAudio;
  IBasicVideo* m_pVideo;
  IMediaSeeking* m_pSeeking;
};
