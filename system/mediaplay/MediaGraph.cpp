/*
 * Holds one filter graph and the interfaces used to drive it. Create comes first, the file is
 * rendered into m_pGraph, and only then does QueryInterfaces fill the other pointers. Until that
 * point the transport and position calls return E_POINTER, and Release brings the object back to
 * this empty state for the next file.
 */
#include "MediaGraph.h"

#include "MediaplayWnd.h"
#include "kvo_messages.h"

// Takes the pointer by reference so the member itself becomes NULL, which makes a second Release
// harmless.
template <typename T>
static void ReleaseOne(T*& p) {
  if (p) p->Release();
  p = NULL;
}

CMediaGraph::CMediaGraph()
    : m_pGraph(NULL),
      m_pControl(NULL),
      m_pEvent(NULL),
      m_pVideoWindow(NULL),
      m_pAudio(NULL),
      m_pVideo(NULL),
      m_pSeeking(NULL) {}

HRESULT CMediaGraph::Create() {
  return CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          reinterpret_cast<void**>(&m_pGraph));
}

// A failure part way leaves the interfaces already obtained in place until Release.
HRESULT CMediaGraph::QueryInterfaces() {
  HRESULT hr;
  if (FAILED(hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl)))) return hr;
  if (FAILED(hr = m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pEvent)))) return hr;
  if (FAILED(hr = m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking)))) return hr;
  if (FAILED(hr = m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow)))) return hr;
  if (FAILED(hr = m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pVideo)))) return hr;
  return m_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pAudio));
}

HRESULT CMediaGraph::Attach(HWND hWnd, LONGLONG* pllDuration, LONGLONG* pllPosition) {
  HRESULT hr = m_pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(hWnd), WM_PLAYER_GRAPH_EVENT, 0);
  if (FAILED(hr)) return hr;
  // Media time is the seeking interface's only format here.
  m_pSeeking->GetDuration(pllDuration);
  return m_pSeeking->GetCurrentPosition(pllPosition);
}

HRESULT CMediaGraph::GetPosition(LONGLONG* pll) { return m_pSeeking ? m_pSeeking->GetCurrentPosition(pll) : E_POINTER; }

HRESULT CMediaGraph::SeekTo(LONGLONG llPosition) {
  if (!m_pSeeking) return E_POINTER;
  return m_pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
}

void CMediaGraph::ApplyVolume(BOOL bVoiceMute, LONG lPlayerLevel, LONG lCommonLevel) {
  if (m_pAudio) m_pAudio->put_Volume(RearVolume(bVoiceMute, lPlayerLevel, lCommonLevel));
}

HRESULT CMediaGraph::StopAndRelease() {
  // The result is kept before Release clears m_pControl; without a control interface it is
  // E_POINTER, yet the graph is still released.
  HRESULT hr = m_pControl ? m_pControl->Stop() : E_POINTER;
  Release();
  return hr;
}

void CMediaGraph::Release() {
  // Notification is switched off while the event interface is still held, so the graph stops
  // posting to the player's window before it goes away.
  if (m_pEvent) m_pEvent->SetNotifyWindow(0, 0, 0);
  ReleaseOne(m_pControl);
  ReleaseOne(m_pEvent);
  ReleaseOne(m_pSeeking);
  ReleaseOne(m_pVideo);
  ReleaseOne(m_pAudio);
  ReleaseOne(m_pVideoWindow);
  ReleaseOne(m_pGraph);
}
