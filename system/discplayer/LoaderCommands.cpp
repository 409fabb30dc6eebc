// The player's commands: buttons of its screens, the keys the conductor
// routes to it and the main window's timers, each ending in deck commands.
#include <stdlib.h>

#include "LoaderFrm.h"
#include "keybeep.h"
#include "sysapi.h"

// Sends the command as WM_COPYDATA, with the command number in dwData. SendMessage returns after
// the receiver has dealt with it, so a block on the stack lives long enough. Without the receiving
// window the command is dropped and the caller is not told; unused parameter bytes go out as 0.
void CLoaderFrm::SendDeckCommand(BYTE command, const BYTE* params, int count) {
  HWND link = FindWindow(NULL, GHOST_LOADER_WND);
  if (!link) return;
  // Each send has its own block: the name thread sends too.
  DECK_COMMAND_PARAMS block = {};
  for (int i = 0; i < count && i < static_cast<int>(sizeof(block.param)); i++) block.param[i] = params[i];
  COPYDATASTRUCT cds = {command, sizeof(block), &block};
  SendMessage(link, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

BOOL CLoaderFrm::ItemIsVideo(int item) {
  DISC_ENTRY e;
  m_NameList.Get(item, &e);
  return e.type == static_cast<DWORD>(m_bDeckAbove600 ? FILE_TYPE_VIDEO_600 : FILE_TYPE_VIDEO);
}

BOOL CLoaderFrm::ItemIsFolder(int item, std::u16string* name) {
  DISC_ENTRY e;
  m_NameList.Get(item, &e);
  if (name) *name = e.name;
  return e.type == FILE_TYPE_FOLDER;
}

// Ignores a time outside 0 to m_nTotalTime and, on kinds 2 and 3, any seek in play mode 2. Hours,
// minutes and seconds go out as a byte each: 3725 becomes 1, 2, 5.
void CLoaderFrm::TimeSearch(int t) {
  if (((m_nDiscKind == 2 || m_nDiscKind == 3) && m_nPlayMode == 2) || t > m_nTotalTime || t < 0) return;
  int h = t / 3600;
  if (h > 9) h = 9;
  // Uses the hours before they were cut to 9, so minutes and seconds stay right: 36125 gives 9, 2,
  // 5.
  const int rest = t - (t / 3600) * 3600;
  int m = rest / 60, s = rest % 60;
  if (m > 59) m = 59;
  if (s > 59) s = 59;
  const BYTE p[4] = {static_cast<BYTE>(h), static_cast<BYTE>(m), static_cast<BYTE>(s), 0};
  SendDeckCommand(DECK_TIME_SEARCH, p, 4);
  if (m_nDiscKind < 4) {
    m_nCurHours = h;
    m_nCurMinutes = m;
    m_nCurSeconds = s;
    m_nCurTime = t;
    m_pScreens->Op(OP_REDRAW_BOX, BOX_TIME);
  }
  m_bSeekGuard = TRUE;
  SetTimer(m_hWnd, TIMER_SEEK_GUARD, 2000, NULL);
}

// The open panel decides first: with panel 0 the number is a title whatever the disc. Titles, and
// items on kind 0, keep the last two digits, so 123 goes out as 23. On the remaining kinds an item
// is 16-bit, high byte first, so 300 goes out as 1, 44.
void CLoaderFrm::SelectNumber(int n) {
  BYTE p[2];
  if (m_nOpenPanel == 0) {
    p[0] = static_cast<BYTE>(n % 100);
    SendDeckCommand(DECK_SELECT_TITLE, p, 1);
    return;
  }
  switch (m_nDiscKind) {
    case 0:
      p[0] = 0;
      p[1] = static_cast<BYTE>(n % 100);
      SendDeckCommand(DECK_SELECT_ITEM, p, 2);
      break;
    case 2:
    case 3:
      p[0] = static_cast<BYTE>(n % 100);
      SendDeckCommand(DECK_SELECT_TITLE, p, 1);
      break;
    default:
      p[0] = static_cast<BYTE>(n / 256);
      p[1] = static_cast<BYTE>(n % 256);
      SendDeckCommand(DECK_SELECT_ITEM, p, 2);
      break;
  }
}

// n counts from 1. With a deck of version 300 or above the panels are closed first for icon
// classes 1 and 3; for the other classes they are left as they are.
void CLoaderFrm::PlayListItem(int n) {
  if (m_nDiscKind < 4) return;
  if (m_nDeckVersion >= 300) {
    DISC_ENTRY e;
    m_NameList.Get(n, &e);
    const int icon = IconClass(e.type, m_nDeckVersion);
    if (icon == 1 || icon == 3) CloseAllPanels();
  }
  const BYTE p[2] = {static_cast<BYTE>(n / 256), static_cast<BYTE>(n % 256)};
  SendDeckCommand(DECK_SELECT_ITEM, p, 2);
}

void CLoaderFrm::Play() { SendDeckCommand(m_nDiscKind == 6 ? DECK_PLAY_FILE_VIDEO : DECK_PLAY); }

void CLoaderFrm::Stop() {
  const BYTE one = 1;
  SendDeckCommand(DECK_STOP, &one, 1);
}

// Filters the event, folds doubled buttons into one id, acts, then for most ids shows the controls
// if nothing else is up and restarts their hide timer. The key handlers call it too, with event 0
// for a key going down and 3 for its release, so screen and keys share one path.
void CLoaderFrm::OnButton(int id, int event) {
  // Which events each button acts on.
  if (id == 2 || id == 3) {
    if (event != 0 && event != 1) return;
  } else if (id == 7 || id == 8 || id == 12 || id == 13) {
    // These need both ends of a touch: 0 starts the hold and 3 ends it.
    if (event != 0 && event != 3) return;
  } else {
    if (event != 3 && event != 4) return;
    if (id != 25) RequestKeyBeep(KEY_BEEP_BUTTON);
  }
  if (id == 10 || id == 11) id = 4;
  if (id == 12) id = 8;
  if (id == 13) id = 7;
  KillTimer(m_hWnd, TIMER_AUTO_HIDE);
  const BYTE* cc = reinterpret_cast<const BYTE*>(&m_DeckState) + DECK_SLOT_CC;
  CLoaderScreens& s = *m_pScreens;
  switch (id) {
    case 0: SendMessage(m_hWnd, WM_CLOSE, 0, 0); return;
    case 1: {
      CloseAllPanels();
      if (m_bMenuPadShown) ScreenMode(1);
      if (HWND c = FindWindow(NULL, CONDUCTOR_WND)) {
        SetForegroundWindow(c);
        ShowWindow(c, SW_SHOW);
      }
      return;
    }
    case 2:
    case 3:
      if (HWND c = FindWindow(NULL, CONDUCTOR_WND)) SendMessage(c, WM_SHELL_KEY, id == 2 ? 0x4000F : 0x4000E, 0);
      break;
    case 4: {
      std::u16string name;
      // On kind 4 in play state 1 a folder is entered rather than played, and TIMER_FOLDER_ENTER
      // then goes on inside it. The entry " .." is left out and falls through to the play and
      // pause rules.
      if (m_nDiscKind == 4 && m_nPlayState == 1 && ItemIsFolder(m_nListPosition, &name) && name != u" ..") {
        const BYTE enter = CURSOR_ENTER;
        SendDeckCommand(DECK_CURSOR, &enter, 1);
        SetTimer(m_hWnd, TIMER_FOLDER_ENTER, 1500, NULL);
        break;
      }
    }
      [[fallthrough]];
    case 5:
      // The user's own choice ends a pending resume; otherwise OnResumeTimer could still jump to
      // the saved item or time.
      m_bResumePending = FALSE;
      if (m_nPlayState == 0 || m_nPlayState == 1) {
        Play();
      } else if (cc[1] == 3 || cc[1] == 4 || cc[1] == 11) {
        const BYTE enter = CURSOR_ENTER;
        SendDeckCommand(DECK_CURSOR, &enter, 1);
      } else if (m_bPlayingShown) {
        SendDeckCommand(DECK_PAUSE);
      } else {
        Play();
      }
      break;
    case 6: {
      m_bResumePending = FALSE;
      const BOOL video = m_nDeckVersion >= 300 && ItemIsVideo(m_nCurrentItem);
      Stop();
      // The rest runs when the play state is not 1 and either the kind is above 4 or the item is a
      // video. So kind 6 becomes kind 4 again, while kind 4 with an item of another type just
      // stops.
      if (!(m_nPlayState == 1 || (m_nDiscKind <= 4 && !video))) {
        if (m_nSplitState == 1 || m_nSplitState == 2) {
          if (m_nSplitState == 2) SendMessage(m_hWnd, WM_PIP_CHANGE, 1, 0);
          s.Show(SCREEN_CONTROL, SW_SHOWNA);
          Blend(FALSE);
        }
        m_nDiscKind = 4;
        ScreenMode(1);
        if (m_nDeckVersion < 300 && m_nOpenPanel == 2 && s.Hwnd(SCREEN_FILELIST))
          SetWindowPos(s.Hwnd(SCREEN_FILELIST), HWND_TOP, 154, 115, 488, 333, SWP_SHOWWINDOW);
        if (m_nOpenPanel == 1) s.Show(SCREEN_NUMBERPAD, SW_SHOWNA);
      }
      break;
    }
    case 7:
    case 8:
      if (event == 0) {
        // The sign is the direction. The value stays at 1 or -1 until the timer turns it into 2 or
        // -2 after 800 ms.
        m_nSearchState = id == 7 ? 1 : -1;
        SetTimer(m_hWnd, TIMER_SEARCH, 800, NULL);
      } else {
        KillTimer(m_hWnd, TIMER_SEARCH);
        // Still 1 or -1 means the button was released before the search began, so it is a skip; at
        // 2 or -2 no skip is sent.
        if (m_nSearchState == 1 || m_nSearchState == -1) {
          RequestKeyBeep(KEY_BEEP_BUTTON);
          // In play mode 1 both buttons select the current item again, except on kind 1.
          if (m_nDiscKind != 1 && m_nPlayMode == 1) {
            SelectNumber(m_nCurrentItem);
          } else {
            SendDeckCommand(id == 7 ? DECK_NEXT : DECK_PREVIOUS);
          }
        }
        m_nSearchState = 0;
      }
      break;
    case 9:
      CloseAllPanels();
      ScreenMode(2);
      break;
    case 20:
    case 21:
    case 22:
    case 23: {
      const int panel = id - 20;
      if (m_nOpenPanel == panel) {
        CloseAllPanels();
        break;
      }
      if (m_nDiscKind <= 3 || panel != 2) {
        s.Show(SCREEN_NUMBERPAD, SW_SHOWNA);
        s.Op(OP_PAD_REDRAW);
      } else if (m_nDeckVersion < 300) {
        if (s.Hwnd(SCREEN_FILELIST))
          SetWindowPos(s.Hwnd(SCREEN_FILELIST), HWND_TOP, 154, 115, 488, 333, SWP_SHOWWINDOW);
      } else {
        if (m_nPlayState != 1 && (m_nDiscKind > 4 || ItemIsVideo(m_nCurrentItem))) {
          Stop();
          m_nDiscKind = 4;
          ScreenMode(1);
        }
        s.Show(SCREEN_FILELIST, SW_SHOWNA);
      }
      m_nOpenPanel = panel;
      break;
    }
    // modeB wins when both are set: B gives 1, A alone 2, neither 0.
    case 24: m_nPlayMode = s.modeB ? 1 : s.modeA ? 2 : 0; break;
    case 25:
      if (HWND c = FindWindow(NULL, CONDUCTOR_WND)) SendMessage(c, WM_SHELL_KEY, 0x10016, 0);
      break;
    default: return;
  }
  if ((id >= 2 && id <= 9) || (id >= 20 && id <= 25)) {
    if (!m_bControlsShown && m_nOpenPanel == -1 && !m_bMenuPadShown && !m_bSetupOver) ShowControls(TRUE);
    SetTimer(m_hWnd, TIMER_AUTO_HIDE, 3000, NULL);
    if (InFront()) SetFocus(m_hWnd);
  }
}

// --- Keys -------------------------------------------------------------------------------

void CLoaderFrm::OnKeyDown(int key) {
  if (m_nDiscKind == 0) return;
  CLoaderScreens& s = *m_pScreens;
  if (key == 176) OnButton(7, 0);
  if (key == 177) OnButton(8, 0);
  // Readies the number pad while the key is down: an empty value and the chapter box marked. The
  // key's release then goes on to button 21 in OnKeyUp.
  if (key == 194 && !m_bMenuPadShown && (m_Ubar.rearZoneOn == 0 || m_Ubar.rearSource == 1)) {
    s.padValue = 0;
    s.padDigits = 0;
    for (int b = 0; b < BOX_COUNT; b++) {
      const BOOL mark = b == BOX_CHAPTER;
      if (s.boxMark[b] != mark) {
        s.boxMark[b] = mark;
        s.Op(OP_REDRAW_BOX, b);
      }
    }
  }
}

void CLoaderFrm::EndSearchHold() {
  KillTimer(m_hWnd, TIMER_SEARCH);
  m_nSearchState = 0;
}

void CLoaderFrm::OnKeyUp(int key) {
  // A held NEXT or PREV ends with its release, disc or no disc: the disc
  // may have left while the key was held.
  if (m_nDiscKind == 0 && (key == 176 || key == 177)) {
    EndSearchHold();
    return;
  }
  if (m_nDiscKind == 0 && key != 198) return;
  CLoaderScreens& s = *m_pScreens;
  const BOOL pad = s.Visible(SCREEN_NUMBERPAD);
  auto cursor = [this](BYTE value) {
    SendDeckCommand(DECK_CURSOR, &value, 1);
    RequestKeyBeep(KEY_BEEP_BUTTON);
  };
  switch (key) {
    case 13:
      if (pad)
        s.Op(OP_PAD_ENTER);
      else if (m_PopupCode == POPUP_PASSWORD)
        m_PopupWnd.PasswordKey(PASSWORD_ENTER);
      else {
        const BYTE enter = CURSOR_ENTER;
        SendDeckCommand(DECK_CURSOR, &enter, 1);
      }
      RequestKeyBeep(KEY_BEEP_BUTTON);
      break;
    case 27:
      if (pad) s.Op(OP_PAD_CLOSE);
      break;
    case 37:
      if (pad)
        s.Op(OP_PAD_BACKSPACE);
      else
        cursor(CURSOR_LEFT);
      break;
    case 38: if (!pad) cursor(CURSOR_UP); break;
    case 39: if (!pad) cursor(CURSOR_RIGHT); break;
    case 40: if (!pad) cursor(CURSOR_DOWN); break;
    case 176: OnButton(7, 3); break;
    case 177: OnButton(8, 3); break;
    case 178: OnButton(6, 3); break;
    case 179: OnButton(4, 3); break;
    case 194:
      if (m_bMenuPadShown || m_nSplitState == 1 || m_nSplitState == 2 ||
          (m_Ubar.rearZoneOn == 1 && m_Ubar.rearSource != 1))
        break;
      if (!m_bControlsShown) ShowControls(TRUE);
      OnButton(21, 3);
      break;
    case 198:
      if (m_nLanguage == 0) break;
      RequestKeyBeep(KEY_BEEP_BUTTON);
      if (m_nLanguage == 1) {
        SendMessage(m_hWnd, WM_PIP_CHANGE, 4, 0);
      } else if (InFront()) {
        if (HWND navi = FindNAVIWindow(m_szNaviTitle)) SetForegroundWindow(navi);
      } else {
        SetForegroundWindow(m_hWnd);
      }
      break;
    default:
      // 96 to 105 are the numeric keypad's 0 to 9, so 101 is digit 5.
      if (key >= 96 && key <= 105) {
        if (pad) {
          s.Op(OP_PAD_DIGIT, key - 96);
        } else if (m_PopupCode == POPUP_PASSWORD) {
          m_PopupWnd.PasswordKey(key - 96);
          RequestKeyBeep(KEY_BEEP_BUTTON);
        }
      }
      break;
  }
}

// --- Timers -----------------------------------------------------------------------------

void CLoaderFrm::OnTimer(UINT id) {
  CLoaderScreens& s = *m_pScreens;
  switch (id) {
    case TIMER_SEEK_GUARD:
      KillTimer(m_hWnd, id);
      m_bSeekGuard = FALSE;
      break;
    case TIMER_AUTO_HIDE:
      KillTimer(m_hWnd, id);
      if (WithoutPicture() || m_nOpenPanel != -1 || m_bMenuPadShown || m_bLoadingShown || !m_bVideoAllowed) break;
      if (InFront() || GetForegroundWindow() == s.Hwnd(SCREEN_CONTROL)) ShowControls(FALSE);
      break;
    case TIMER_COUNTDOWN:
      if (m_nModeBlockTicks > 0) m_nModeBlockTicks--;
      if (m_nListBlockTicks > 0) m_nListBlockTicks--;
      break;
    case TIMER_INFO_REQUEST:
      // The timer is left running here, so the request is tried again on a later tick.
      if (m_nListBlockTicks != 0) break;
      KillTimer(m_hWnd, id);
      if (m_bInfoRequestPending) {
        // The item follows the 3, high byte first: item 258 goes out as 3, 1, 2. The request is
        // repeated every 200 ms until m_bInfoRequestPending is cleared.
        const BYTE p[3] = {3, static_cast<BYTE>(m_nCurrentItem >> 8), static_cast<BYTE>(m_nCurrentItem)};
        SendDeckCommand(DECK_FILE_REQUEST, p, 3);
        SetTimer(m_hWnd, TIMER_INFO_REQUEST, 200, NULL);
      }
      break;
    case TIMER_START_PLAY:
      KillTimer(m_hWnd, id);
      // A video file disc is still kind 6 while the names of its items have
      // not come: it goes on at its file and time as an mp3 disc does.
      if ((m_nDiscKind == 2 || m_nDiscKind == 4 || m_nDiscKind == 6) && m_bResumePending && m_nPlayState == 1)
        SetTimer(m_hWnd, TIMER_RESUME, 100, NULL);
      else
        m_bResumePending = FALSE;
      if (m_nPlayState != 3) Play();
      break;
    case TIMER_SEARCH:
      if (m_bControlsShown || m_nOpenPanel != -1 || m_bMenuPadShown)
        SetTimer(m_hWnd, TIMER_AUTO_HIDE, 3000, NULL);
      else
        ShowControls(TRUE);
      // The timer is not killed here, so the command is repeated while the button is held.
      if (m_nSearchState > 0) {
        m_nSearchState = 2;
        const BYTE p = 128;
        SendDeckCommand(DECK_FAST_FORWARD, &p, 1);
      } else if (m_nSearchState < 0) {
        m_nSearchState = -2;
        const BYTE p = 128;
        SendDeckCommand(DECK_FAST_REVERSE, &p, 1);
      }
      RequestKeyBeep(KEY_BEEP_BUTTON);
      break;
    case TIMER_RENDER_CHECK: OnRenderCheck(); break;
    case TIMER_VIDEO_POLL: OnVideoPoll(); break;
    case TIMER_FOLDER_ENTER: {
      KillTimer(m_hWnd, id);
      if (m_nDiscKind != 4 || m_nPlayState != 1) break;
      // Goes down through nested folders: while item 2 is a folder the timer is set again, and
      // each round sends Down and Enter. When item 2 is no folder, those two keys go out a last
      // time.
      if (ItemIsFolder(2)) SetTimer(m_hWnd, TIMER_FOLDER_ENTER, 1500, NULL);
      BYTE p = CURSOR_DOWN;
      SendDeckCommand(DECK_CURSOR, &p, 1);
      p = CURSOR_ENTER;
      SendDeckCommand(DECK_CURSOR, &p, 1);
      break;
    }
    case TIMER_RESUME: OnResumeTimer(); break;
  }
}

// Polls until the play state is 3 and the length and item number are known, then tries the saved
// place once. Kind 2 may need another round: it selects the saved item, waits 500 ms and looks
// again. Other kinds do not select it and seek just when the saved item is already the current
// one.
void CLoaderFrm::OnResumeTimer() {
  if (!m_bResumePending) {
    KillTimer(m_hWnd, TIMER_RESUME);
    return;
  }
  if (m_nPlayState != 3 || m_nTotalTime == 0 || m_nCurrentItem < 1) return;
  if (m_nDiscKind == 2) {
    // The saved item does not exist on this disc, so the resume is given up.
    if (m_nItemCount < m_nResumeItem) {
      m_bResumePending = FALSE;
      KillTimer(m_hWnd, TIMER_RESUME);
      return;
    }
    if (m_nCurrentItem != m_nResumeItem) {
      SelectNumber(m_nResumeItem);
      SetTimer(m_hWnd, TIMER_RESUME, 500, NULL);
      return;
    }
  }
  // Within 5 seconds no seek is made: for a saved 100, a current time of 95 stays and 94 seeks.
  if (m_nCurrentItem == m_nResumeItem && abs(m_nCurTime - m_nResumeSeconds) > 5) TimeSearch(m_nResumeSeconds);
  m_bResumePending = FALSE;
  KillTimer(m_hWnd, TIMER_RESUME);
}
