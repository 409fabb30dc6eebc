/*
 * Plays the rear screen's movies through a DirectShow graph and sends subtitles and error lines to
 * the layer window. Commands, the skip timer and the graph's events pick a playlist entry and call
 * BuildMovieGraph, which tears down the old graph, judges the file, loads its subtitles and starts
 * it by sending itself the play command. While a movie with subtitles is open, a 100 ms multimedia
 * timer looks up the current text and shares the subtitle state with the window's code through
 * m_csTick. That timer has to stop before the graph is released or the object goes away.
 */
#include "GhostMovie.h"

#include <mes_filters.h>

#include "kvo_messages.h"
#include "kvo_records.h"
#include "videoin.h"

BOOL ReadDemuxError(DWORD* pdwValue) {
  HKEY hKey;
  BOOL bOk = FALSE;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, MES_AVI_DEMUX_KEY, 0, 0, &hKey) == ERROR_SUCCESS) {
    DWORD dwType = 0, dwSize = sizeof(*pdwValue);
    // A value of the wrong type may already have been written to pdwValue, so callers use it only
    // on TRUE.
    bOk = RegQueryValueEx(hKey, MES_AVI_DEMUX_VALUE, NULL, &dwType, reinterpret_cast<BYTE*>(pdwValue), &dwSize) ==
              ERROR_SUCCESS &&
          dwType == REG_DWORD && dwSize == sizeof(*pdwValue);
    RegCloseKey(hKey);
  }
  if (!bOk) RETAILMSG(1, (TEXT("## MPEG4::ReadErrorFlag::Read Error\r\n")));
  return bOk;
}

// Sets the demultiplexer's value back to 0, so that an error left from one file is not read as the
// next one's.
void ClearDemuxError() {
  HKEY hKey;
  DWORD dwValue = 0;
  BOOL bOk = FALSE;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, MES_AVI_DEMUX_KEY, 0, 0, &hKey) == ERROR_SUCCESS) {
    bOk = RegSetValueEx(hKey, MES_AVI_DEMUX_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                        sizeof(dwValue)) == ERROR_SUCCESS;
    RegCloseKey(hKey);
  }
  if (!bOk) RETAILMSG(1, (TEXT("## MPEG4::ClearErrorFlag::write Error\r\n")));
}

CGhostMovie::CGhostMovie(CMediaplayWnd* pControl)
    : CRearPlayer(pControl),
      m_bHasVideoWindow(FALSE),
      m_bSubtitles(FALSE),
      m_dwError(MOVIE_ERROR_NONE),
      m_bStopLatch(FALSE),
      m_bPendingStart(FALSE),
      m_uTick(0),
      m_bRearTextOpen(FALSE),
      m_bTextShown(FALSE) {
  m_szLastSubtitle[0] = 0;
  InitializeCriticalSection(&m_csTick);
}

CGhostMovie::~CGhostMovie() {
  // The tick enters m_csTick, so it has to end before the section is deleted.
  KillTick();
  DeleteCriticalSection(&m_csTick);
}

// --- rear text ---

void CGhostMovie::SendRearVideoText(DWORD dwCode, LPCWSTR pszText) {
  // Looked up at each send, so the layer window may come and go between texts. Without it the
  // record is dropped.
  HWND hLayer = FindWindow(NULL, TEXT("KVO_Layerctl"));
  if (!hLayer) return;
  REARVID_TEXT rec;
  memset(&rec, 0, sizeof(rec));
  if (pszText) wcsncpy(rec.text, pszText, REARVID_TEXT_CHARS - 1);
  COPYDATASTRUCT cds = {dwCode, sizeof(rec), &rec};
  // Blocks until the layer window has answered. That lets rec live on the stack, and it is why the
  // callers send while not holding m_csTick.
  LRESULT r = SendMessage(hLayer, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&cds));
  if (r != 1) RETAILMSG(1, (TEXT("### MOVIE::SendRearVideoText(%u) : reply %d\r\n"), dwCode, static_cast<int>(r)));
}

void CGhostMovie::PrepareRearText() {
  // The first use opens the layer, later ones only clear it. Either way it is then empty and ready
  // for a text.
  if (!m_bRearTextOpen) {
    SendRearVideoText(CD_REARVID_OPEN, TEXT(""));
    m_bRearTextOpen = TRUE;
  } else {
    SendRearVideoText(CD_REARVID_CLEAR, TEXT(""));
    m_bTextShown = FALSE;
  }
}

void CGhostMovie::ClearShownText() {
  // With no text up, nothing is sent.
  if (!m_bTextShown) return;
  SendRearVideoText(CD_REARVID_CLEAR, TEXT(""));
  EnterCriticalSection(&m_csTick);
  m_bTextShown = FALSE;
  m_Sami.m_bPairsMode = 0;
  LeaveCriticalSection(&m_csTick);
}

void CGhostMovie::CloseRearText() {
  SendRearVideoText(CD_REARVID_END, TEXT(""));
  EnterCriticalSection(&m_csTick);
  m_bRearTextOpen = FALSE;
  m_bTextShown = FALSE;
  m_Sami.m_bPairsMode = 0;
  LeaveCriticalSection(&m_csTick);
}

// --- the renderer's controls ---

template <typename F>
static HRESULT OnRenderer(IGraphBuilder* pGraph, F call) {
  // Finds the renderer by name, gets its private interface and runs call on it. The result is that
  // of the first step that failed, or of call itself. Both lookups add a reference, hence the two
  // releases; call must not keep the pointer.
  if (!pGraph) return E_POINTER;
  IBaseFilter* pRenderer = NULL;
  HRESULT hr = pGraph->FindFilterByName(MOVIE_RENDERER_NAME, &pRenderer);
  if (FAILED(hr)) return hr;
  IMES_VID_RENDERER2* pPrivate = NULL;
  hr = pRenderer->QueryInterface(IID_IMES_VID_RENDERER2, reinterpret_cast<void**>(&pPrivate));
  if (SUCCEEDED(hr)) {
    hr = call(pPrivate);
    pPrivate->Release();
  }
  pRenderer->Release();
  return hr;
}

void CGhostMovie::RenderDisplay(DWORD dwDevice, BOOL bOn) {
  if (FAILED(OnRenderer(m_Graph.m_pGraph, [&](IMES_VID_RENDERER2* p) { return p->SetVideoRenderDisplay(dwDevice, bOn); })))
    RETAILMSG(1, (TEXT("- SetVideoRenderDisplay : Fail!! \r\n")));
}

void CGhostMovie::RenderRect(LONG x, LONG y, LONG cx, LONG cy, DWORD dwReserved, BOOL bStretch, DWORD dwDevice) {
  if (FAILED(OnRenderer(m_Graph.m_pGraph, [&](IMES_VID_RENDERER2* p) {
        return p->SetVideoRenderRect(x, y, cx, cy, dwReserved, bStretch, dwDevice);
      })))
    RETAILMSG(1, (TEXT("- SetVideoRenderRect : Fail!! \r\n")));
}

void CGhostMovie::RenderScreen(BOOL bAttach) {
  RETAILMSG(1, (bAttach ? TEXT("::CONDUCTOR:Attach Filters!! \r\n") : TEXT("::CONDUCTOR:Detach Filters!! \r\n")));
  if (FAILED(OnRenderer(m_Graph.m_pGraph, [&](IMES_VID_RENDERER2* p) { return p->SetVideoRenderScreen(bAttach); })))
    RETAILMSG(1, (TEXT("- SetVideoRenderScreen : Fail!! \r\n")));
}

// --- the subtitle tick ---

void CGhostMovie::StartTick() {
  // An older timer is ended first, since m_uTick can hold only one id and the other could no
  // longer be killed.
  KillTick();
  m_uTick = timeSetEvent(100, 10, SubtitleTick, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
}

void CGhostMovie::KillTick() {
  // Never under m_csTick: the kill waits for a tick in flight, which may
  // be waiting for the lock.
  if (m_uTick) timeKillEvent(m_uTick);
  m_uTick = 0;
}

void CALLBACK CGhostMovie::SubtitleTick(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR) {
  // dwUser is the object StartTick passed, which must outlive the timer.
  reinterpret_cast<CGhostMovie*>(dwUser)->OnSubtitleTick();
}

void CGhostMovie::OnSubtitleTick() {
  WCHAR szSend[REAR_PATH_CHARS];
  BOOL bSend = FALSE;
  LONGLONG llPos = 0;
  EnterCriticalSection(&m_csTick);
  if (SUCCEEDED(m_Graph.GetPosition(&llPos))) {
    m_llPosition = llPos;
    // Positions are in units of 100 ns, so dividing by 10000 gives milliseconds: 15000000 becomes
    // 1500.
    if (m_Sami.Lookup(llPos / 10000, 200) && m_bSubtitles) {
      LPCWSTR pszText = m_Sami.PickText();
      // A subtitle stays current over many ticks; comparing it with the last one keeps it from
      // being redrawn ten times a second.
      if (pszText && wcsncmp(pszText, m_szLastSubtitle, 256) != 0) {
        wcsncpy(m_szLastSubtitle, pszText, 256);
        // wcsncpy writes no terminator when the text has 256 characters or more.
        m_szLastSubtitle[256] = 0;
        if (m_bRearTextOpen) {
          _snwprintf(szSend, ARRAYSIZE(szSend), TEXT("%s"), m_szLastSubtitle);
          bSend = TRUE;
        }
      }
    }
  }
  LeaveCriticalSection(&m_csTick);
  if (!bSend) return;
  // Sent from the local copy after the lock is left, so a slow layer window does not hold up code
  // waiting for m_csTick.
  SendRearVideoText(CD_REARVID_TEXT, szSend);
  EnterCriticalSection(&m_csTick);
  m_bTextShown = TRUE;
  LeaveCriticalSection(&m_csTick);
}

// --- the graph ---

LONG CGhostMovie::BuildMovieGraph(LPCWSTR pszFile) {
  if (m_pControl->m_dwActive == REAR_PLAYER_NONE) return -1;
  BeginBuild();
  // The entry's text may belong to a list a teardown does not touch, but
  // the copy keeps the build independent of it.
  WCHAR szPath[REAR_PATH_CHARS];
  wcsncpy(szPath, pszFile, REAR_PATH_CHARS - 1);
  szPath[REAR_PATH_CHARS - 1] = 0;
  if (m_Graph.Exists()) Teardown();
  m_dwError = MOVIE_ERROR_NONE;
  m_bEnded = FALSE;

  LPCWSTR pszLine;
  HRESULT hr;
  DWORD dwDemux = 0;
  if (!IsExistFile(szPath)) {
    m_dwError = MOVIE_ERROR_NOT_FOUND;
    m_Graph.Stop();
    pszLine = TEXT("CAN NOT FIND VIDEO FILE");
    goto ErrorExit;
  }
  if (FAILED(hr = m_Graph.Create())) {
    EndBuild();
    return hr;
  }
  m_Graph.m_pGraph->RenderFile(szPath, NULL);  // the demultiplexer's value and the size judge it

  if (!ReadDemuxError(&dwDemux)) {
    RETAILMSG(1, (TEXT("### RENDER::ReadErrorFlag : Query Error Value= %d \r\n"), -1));
    goto NotSupported;
  }
  // Only 0 and 12 let the build go on. Any other value is reset before the file is refused.
  if (dwDemux != 0 && dwDemux != 12) {
    RETAILMSG(1, (TEXT("### RENDER::ReadErrorFlag : Value= %d \r\n"), dwDemux));
    ClearDemuxError();
    goto NotSupported;
  }

  if (wcsrchr(szPath, TEXT('.'))) {
    WCHAR szSubtitle[REAR_PATH_CHARS];
    // No tick runs during the load: the teardown ended it, and StartTick comes only at the end of
    // the build.
    BOOL bLoaded = SubtitlePathOf(szPath, szSubtitle) && m_Sami.Load(szSubtitle, m_hWnd);
    EnterCriticalSection(&m_csTick);
    m_bSubtitles = bLoaded;
    // An empty last text makes the new movie's first subtitle count as changed, even if it equals
    // the last one shown.
    m_szLastSubtitle[0] = 0;
    LeaveCriticalSection(&m_csTick);
    if (bLoaded) {
      if (!m_bRearTextOpen) {
        SendRearVideoText(CD_REARVID_OPEN, TEXT(""));
        m_bRearTextOpen = TRUE;
      } else {
        SendRearVideoText(CD_REARVID_CLEAR, TEXT(""));
        m_bTextShown = FALSE;
        m_Sami.m_bPairsMode = 0;
      }
    } else if (m_bRearTextOpen) {
      // A movie without subtitles ends the rear text, which also takes an earlier error line off
      // the layer.
      CloseRearText();
    }
  }

  if (FAILED(hr = m_Graph.QueryInterfaces())) {
    EndBuild();
    return hr;
  }

  {
    // The braces matter: a goto to the labels below may not jump over an initialised local of the
    // same scope.
    const DWORD dwLimit = MoviePixelLimit(szPath);
    LONG cx = 0, cy = 0;
    m_Graph.m_pVideo->GetVideoSize(&cx, &cy);
    RETAILMSG(1, (TEXT("###### CLIP Resolution : %d x %d -> "), cx, cy));
    // Multiplied in 64 bits, because a 32-bit product can wrap: 65536 x 65536 would become 0 and
    // pass the limit. A file that gives no picture size leaves 0 x 0 and is refused as well.
    const LONGLONG llPixels = static_cast<LONGLONG>(cx) * cy;
    if (cx <= 0 || cy <= 0 || llPixels > dwLimit) {
      RETAILMSG(1, (TEXT("Over (%d) \r\n"), dwLimit));
      goto NotSupported;
    }
    RETAILMSG(1, (TEXT("Ok\r\n")));
  }

  m_bHasVideoWindow = FALSE;
  if (!m_Graph.m_pVideoWindow) {
    RETAILMSG(1, (TEXT("No VideoWindow interface.  Assuming audio/MIDI file or unsupported video codec.\r\n")));
  } else {
    LONG lVisible = 0;
    hr = m_Graph.m_pVideoWindow->get_Visible(&lVisible);
    // Only E_NOINTERFACE means there is no video window. Another failure is logged, and the window
    // is still set up.
    m_bHasVideoWindow = hr != E_NOINTERFACE;
    if (hr == E_NOINTERFACE)
      RETAILMSG(1, (TEXT("Video window not visible.  Assuming audio/MIDI file or unsupported video codec.\r\n")));
    else if (FAILED(hr))
      RETAILMSG(1, (TEXT("Failed(%08lx) in pVW->get_Visible()!\r\n"), hr));
    if (m_bHasVideoWindow) {
      m_Graph.m_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hWnd));
      m_Graph.m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
      m_Graph.m_pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_hWnd));
    }
  }

  {
    // Set after the checks, so a refused file does not replace the path kept for resuming.
    _snwprintf(m_Resume.szPath, ARRAYSIZE(m_Resume.szPath), TEXT("%s"), szPath);
    LONGLONG llPos = 0;
    HRESULT hrNotify = m_Graph.m_pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hWnd), WM_PLAYER_GRAPH_EVENT, 0);
    if (FAILED(hrNotify)) {
      EndBuild();
      return hrNotify;
    }
    m_Graph.m_pSeeking->GetDuration(&m_llDuration);
    hr = m_Graph.m_pSeeking->GetCurrentPosition(&llPos);
    m_llPosition = llPos;

    // Handled by OnSize before SendMessage returns, so the picture has its place before play
    // starts.
    SendMessage(m_hWnd, WM_SIZE, 0, 0);
    // Sent, not posted: m_dwPlayState, tested below, already shows whether the graph is running.
    SendMessage(m_hWnd, WM_COMMAND, IDM_PLAY_PAUSE, 0);
    ApplyVolume();
    if (m_dwPlayState == REAR_STATE_PLAYING) {
      WriteMultiPlaying(MultiPlayingOf(szPath));
      RenderDisplay(2, FALSE);
      RenderDisplay(2, TRUE);
      RenderRect(0, 0, 0, 0, 0, TRUE, 2);
    }
    RenderDisplay(1, FALSE);
    RenderScreen(FALSE);
    SetTimer(m_hWnd, MOVIE_TIMER_POSITION, 900, NULL);
    if (m_bSubtitles) StartTick();
    EndBuild();
    return hr;
  }

NotSupported:
  // A refused file still has a graph to remove before it joins the common exit. A missing file
  // enters at ErrorExit, as no graph was made for it.
  Teardown();
  m_dwPlayState = REAR_STATE_STOPPED;
  m_dwError = MOVIE_ERROR_UNSUPPORTED;
  pszLine = TEXT("NOT SUPPORTED VIDEO FILE");
ErrorExit:
  EndBuild();
  // The layer window drops texts until it has had an open, so this has to come before the error
  // line.
  PrepareRearText();
  SendRearVideoText(CD_REARVID_TEXT, pszLine);
  m_bTextShown = TRUE;
  return -1;
}

void CGhostMovie::Teardown() {
  KillTimer(m_hWnd, MOVIE_TIMER_POSITION);
  // The tick asks m_Graph for its position, so it ends before the graph is stopped and released.
  KillTick();
  if (m_Graph.m_pVideoWindow) {
    // Hidden and given back its owner before the release, so the video window no longer hangs on
    // m_hWnd when the graph goes.
    m_Graph.m_pVideoWindow->put_Visible(OAFALSE);
    m_Graph.m_pVideoWindow->put_Owner(0);
  }
  if (m_Graph.Exists() && SUCCEEDED(m_Graph.Stop())) {
    m_dwPlayState = REAR_STATE_STOPPED;
    m_llPosition = 0;
  }
  m_Graph.Release();
  EnterCriticalSection(&m_csTick);
  m_Sami.Reset();
  LeaveCriticalSection(&m_csTick);
  m_bEnded = FALSE;
}

void CGhostMovie::WriteResume() {
  // m_llSaved serves when play is stopped; otherwise the graph is asked. Callers therefore run
  // this before Teardown, which releases the graph and zeroes the position.
  LONGLONG llPos = m_llSaved;
  if (m_dwPlayState != REAR_STATE_STOPPED) m_Graph.GetPosition(&llPos);
  WriteMovieResume(&m_Resume, ResumeSecondsOf(llPos));
}

// --- commands ---

void CGhostMovie::OnPlayPause() {
  m_bStopLatch = FALSE;
  if (m_bPendingStart) {
    // Reset before the build, because BuildMovieGraph sends the play command back to this window
    // and the entry would be built again.
    m_bPendingStart = FALSE;
    if (m_posCurrent) {
      BuildMovieGraph(m_posCurrent->text);
      m_Resume.bResume = 1;
    }
  }
  if (m_Graph.Exists()) {
    // The command toggles: a playing graph is paused, a paused or stopped one runs. A build relies
    // on this, since its graph is not yet playing when it sends the command.
    if (m_dwPlayState == REAR_STATE_PLAYING) {
      if (FAILED(m_Graph.Pause())) return;
      m_dwPlayState = REAR_STATE_PAUSED;
    } else {
      if (FAILED(m_Graph.Run())) {
        Teardown();
        m_dwError = MOVIE_ERROR_UNSUPPORTED;
        return;
      }
      m_dwPlayState = REAR_STATE_PLAYING;
    }
    m_Graph.GetPosition(&m_llPosition);
    return;
  }
  if (m_Playlist.count == 0) m_Resume.bResume = 0;
  if (m_dwError == MOVIE_ERROR_NONE && m_Resume.bResume) {
    // The resume seconds belong to the resume path's entry only: another
    // entry starts from its beginning.
    STR_LIST_POSITION posResume = FindResumeEntry(&m_Playlist, m_Resume.szPath, FALSE, FALSE);
    m_posCurrent = posResume ? posResume : m_Playlist.head;
    if (m_posCurrent) {
      BuildMovieGraph(m_posCurrent->text);
      // The seek needs the finished graph, so it follows the build and is left out if the file was
      // refused. Seconds become 100 ns units in 64 bits: 600 s is 6000000000, more than 32 bits
      // hold.
      if (posResume && m_dwError == MOVIE_ERROR_NONE && m_Graph.Exists())
        m_Graph.SeekTo(static_cast<LONGLONG>(m_Resume.dwResumeSeconds) * 10000000);
    }
    m_Resume.bResume = 1;
  } else if (m_posCurrent) {
    BuildMovieGraph(m_posCurrent->text);
    m_Resume.bResume = 1;
  }
}

void CGhostMovie::OnStop() {
  // A second stop would read the position 0 set below and overwrite m_llSaved with it. OnPlayPause
  // lifts the latch.
  if (!m_Graph.Exists() || m_bStopLatch) return;
  m_bStopLatch = TRUE;
  m_Graph.GetPosition(&m_llPosition);
  m_llSaved = m_llPosition;
  // Stopping is a pause at the beginning: the graph stays, so the next play command runs it
  // without a build.
  m_Graph.SeekTo(0);
  m_Graph.Pause();
  m_dwPlayState = REAR_STATE_PAUSED;
  m_llPosition = 0;
}

void CGhostMovie::OnSkipKey(WORD wDirection) {
  if (m_pControl->m_bBuilding) return;
  // While stopped or paused the skip happens at once. A movie that has just ended is also stopped,
  // but m_bEnded sends it to the timer instead.
  if (!m_bEnded && (m_dwPlayState == REAR_STATE_STOPPED || m_dwPlayState == REAR_STATE_PAUSED)) {
    Teardown();
    m_bEnded = FALSE;
    if (m_posCurrent && m_Resume.dwMode != REAR_MODE_REPEAT_ONE) {
      STR_LIST_POSITION next = PlaylistNeighbour(&m_Playlist, m_posCurrent->text, wDirection);
      if (next) m_posCurrent = next;
    }
    if (m_posCurrent) BuildMovieGraph(m_posCurrent->text);
    return;
  }
  m_wDirection = wDirection;
  // Setting the same timer again restarts its 500 ms, so quick presses end in one skip, in the
  // last direction.
  SetTimer(m_hWnd, MOVIE_TIMER_SKIP, 500, NULL);
}

void CGhostMovie::OnSkipTimer() {
  KillTimer(m_hWnd, MOVIE_TIMER_SKIP);
  if (m_pControl->m_bBuilding || m_pControl->m_dwActive == REAR_PLAYER_NONE) return;
  BOOL bBusy = m_dwPlayState == REAR_STATE_PLAYING || m_bEnded || m_dwError != MOVIE_ERROR_NONE;
  // With repeat-one or a single entry, the current entry is kept and starts again.
  if (m_Resume.dwMode != REAR_MODE_REPEAT_ONE && m_Playlist.count != 1) {
    STR_LIST_POSITION next = NeighbourEntry();
    // Past either end the list wraps: back from the head goes to the tail, on from the tail to the
    // head. Clearing bBusy sends the wrapped entry through the pending start below.
    if (!next) {
      next = m_wDirection == REAR_SKIP_PREV ? m_Playlist.tail : m_Playlist.head;
      bBusy = FALSE;
    }
    m_posCurrent = next;
  }
  if (bBusy) {
    if (m_posCurrent) {
      Teardown();
      m_bEnded = FALSE;
      BuildMovieGraph(m_posCurrent->text);
      m_Resume.bResume = 1;
    }
  } else {
    m_bPendingStart = TRUE;
    // If a graph exists, this leaves m_bStopLatch set, and the play command below then builds the
    // pending entry. Without a graph or a set latch, the entry waits for the next play command.
    SendMessage(m_hWnd, WM_COMMAND, IDM_STOP, 0);
  }
  if (m_bStopLatch) SendMessage(m_hWnd, WM_COMMAND, IDM_PLAY_PAUSE, 0);
}

void CGhostMovie::OnGraphEvent() {
  // The handler's result tells DrainEvents whether to go on reading events.
  m_Graph.DrainEvents([this](LONG lCode) {
    switch (lCode) {
      case EC_COMPLETE:
        m_bEnded = TRUE;
        m_Resume.bResume = 0;
        m_dwPlayState = REAR_STATE_STOPPED;
        m_llPosition = 0;
        if (m_Resume.dwMode == REAR_MODE_REPEAT_ONE) {
          if (FAILED(m_Graph.SeekTo(0))) m_Graph.Stop();
          // Posted so that it runs after the events are drained. The state is stopped by then, so
          // the command runs the graph from the start.
          PostMessage(m_hWnd, WM_COMMAND, IDM_PLAY_PAUSE, 0);
        } else {
          // m_bEnded is already set, so this only starts the skip timer and the graph survives
          // until its events are read.
          OnSkipKey(REAR_SKIP_NEXT);
        }
        return TRUE;
      case EC_USERABORT:
      case EC_ERRORABORT:
        Teardown();
        return FALSE;  // the graph and its events are gone
      case EC_VIDEO_SIZE_CHANGED:
        ClearShownText();
        return TRUE;
    }
    return TRUE;
  });
}

void CGhostMovie::OnSize() {
  if (!m_Graph.Exists()) return;
  IBaseFilter* pRenderer = NULL;
  if (FAILED(m_Graph.m_pGraph->FindFilterByName(MOVIE_RENDERER_NAME, &pRenderer))) return;
  SetRendererMode(pRenderer, 0);
  // The picture takes the full screen, whatever size the message reports.
  const LONG cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  if (m_Graph.m_pVideoWindow) m_Graph.m_pVideoWindow->SetWindowPosition(0, 0, cx, cy);
  if (m_Graph.m_pVideo) m_Graph.m_pVideo->SetDestinationPosition(0, 0, cx, cy);
  pRenderer->Release();
}

void CGhostMovie::OnKey(WPARAM vk) {
  switch (vk) {
    case REAR_VK_NEXT:
      OnSkipKey(REAR_SKIP_NEXT);
      break;
    case REAR_VK_PREV:
      OnSkipKey(REAR_SKIP_PREV);
      break;
    case REAR_VK_STOP:
      SendMessage(m_hWnd, WM_COMMAND, IDM_STOP, 0);
      break;
    case REAR_VK_PLAY_PAUSE:
      // Without a graph the key does nothing, whereas the command itself could start a build.
      if (m_Graph.Exists()) SendMessage(m_hWnd, WM_COMMAND, IDM_PLAY_PAUSE, 0);
      break;
  }
}

// --- start and stop from the control window ---

void CGhostMovie::ResetPlayState() {
  m_dwError = MOVIE_ERROR_NONE;
  m_bEnded = FALSE;
  m_bStopLatch = FALSE;
  m_bPendingStart = FALSE;
  m_llSaved = 0;
}

void CGhostMovie::StartPlayback() {
  ResetPlayState();
  EnterCriticalSection(&m_csTick);
  // Forgotten without a message to the layer, so the next text or subtitle file sends a new open.
  m_bRearTextOpen = FALSE;
  m_bTextShown = FALSE;
  m_Sami.m_bPairsMode = 0;
  LeaveCriticalSection(&m_csTick);
  EmptyLists();
  ReadMovieResume(&m_Resume);
  LoadPlaylist(VIDEO_PLAYLIST_FILE);
  // Points into the list just loaded, so it is set last. Nothing is built yet; the next play
  // command does that, from the resume entry if it is found.
  m_posCurrent = m_Playlist.head;
}

void CGhostMovie::StopPlayback() {
  WriteResume();
  Teardown();
  WriteMultiPlaying(0);
  // Teardown has ended the tick by now, so no subtitle can follow this clear.
  ClearShownText();
}

LRESULT CGhostMovie::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      ClearDemuxError();
      return 0;
    case WM_DESTROY:
      // The tick stops before the rear text ends, so no late tick puts a
      // subtitle back up.
      KillTick();
      CloseRearText();
      KillTimer(hWnd, MOVIE_TIMER_SKIP);
      WriteResume();
      EmptyLists();
      Teardown();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_TIMER:
      if (wParam == MOVIE_TIMER_SKIP) {
        OnSkipTimer();
      } else if (wParam == MOVIE_TIMER_POSITION) {
        // With subtitles, OnSubtitleTick keeps m_llPosition current, so the timer reads it only
        // for movies without them.
        if (m_dwError == MOVIE_ERROR_NONE && !m_bSubtitles) m_Graph.GetPosition(&m_llPosition);
      }
      return 0;
  }
  // Commands, keys and graph events have no case above and go to the base class.
  return CRearPlayer::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
