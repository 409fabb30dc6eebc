// What each deck status means to the player: the model the screens draw
// and the commands consult.
#include <string.h>

#include "DeckRecord.h"
#include "LoaderFrm.h"
#include "buyercode.h"
#include "parentalpw.h"

namespace {

// Two decimal digits packed in one byte: 0x59 gives 5 * 10 + 9 = 59.
int Bcd(BYTE b) { return (b >> 4) * 10 + (b & 0x0F); }
// High byte first: bytes 1 and 4 give 260.
int Word(const BYTE* d, int n) { return d[n] * 256 + d[n + 1]; }

}  // namespace

// Puts the model in its no-disc state. The tray state is zeroed as well, so a caller that knows
// the real one must set it again afterwards.
void CLoaderFrm::ResetModel() {
  m_nDiscKind = 0;
  m_nPlayState = 1;
  m_nPlayMode = 0;
  m_nTrayState = 0;
  m_nTitleNumber = m_nTitleCount = 0;
  m_nCurrentItem = 0;
  m_nItemCount = 0;
  m_nCurHours = m_nCurMinutes = m_nCurSeconds = m_nCurTime = 0;
  m_nTotalHours = m_nTotalMinutes = m_nTotalSeconds = m_nTotalTime = 0;
  m_nListPosition = 0;
  // No 16-bit folder number equals -1, so the first folder reported for the next file disc counts
  // as a change.
  m_nFolderNumber = -1;
  m_bNewFileDisc = 0;
  m_bNamesInCodePage = FALSE;
  m_PopupCode = 255;
  m_Id3Title.clear();
  m_Id3Artist.clear();
  m_Id3Album.clear();
  m_Id3Genre.clear();
  m_FolderName.clear();
  m_bPlayingShown = FALSE;
  m_bSeekGuard = FALSE;
  m_pScreens->padValue = 0;
  m_pScreens->padDigits = 0;
  m_nDragTime = 0;
  m_nOpenPanel = -1;
  // A tag request outstanding for the disc that left would be sent again
  // every 200 ms for good: no answer for it is taken without a file disc.
  m_bInfoRequestPending = FALSE;
}

// The status code picks one slot of the record, and its handler gets a pointer to that slot alone.
// Other codes are ignored.
void CLoaderFrm::OnDeckState() {
  const BYTE* s = reinterpret_cast<const BYTE*>(&m_DeckState);
  switch (m_DeckState.code) {
    case 0xCB: OnTray(s + DECK_SLOT_CB); break;
    case 0xCC: OnPlayState(s + DECK_SLOT_CC); break;
    case 0xCD: OnDiscKind(s + DECK_SLOT_CD); break;
    case 0xCE: OnTime(s + DECK_SLOT_CE); break;
    case 0xCF: OnItem(s + DECK_SLOT_CF); break;
    case 0xD2: OnModePopup(s + DECK_SLOT_D2); break;
    case 0xD5: OnFileInfo(s + DECK_SLOT_D5); break;
    case 0xDA: OnCategories(s + DECK_SLOT_DA); break;
  }
}

// Folds the tray byte into four states, of which 1 and 3 are odd. Going from an odd state to an
// even one, as when byte 9 is followed by 6 (1 to 0), drops everything known of the disc; going
// from 3 to 1 drops nothing.
void CLoaderFrm::OnTray(const BYTE* d) {
  CLoaderScreens& s = *m_pScreens;
  if (d[0] != s.trayShown) {
    s.trayShown = d[0];
    s.Op(OP_LOADING_TRAY, d[0]);
  }
  int tray;
  switch (d[0]) {
    case 4: tray = 3; break;
    case 6: case 7: tray = 0; break;
    case 8: tray = 2; break;
    case 3: case 5: case 9: tray = 1; break;
    // A byte without a state still changes LOADING's picture above, but the tray state stays as it
    // was.
    default: return;
  }
  const int old = m_nTrayState;
  m_nTrayState = tray;
  if ((old & 1) && !(tray & 1)) {
    // A search held on the disc that left would go on at the next one.
    EndSearchHold();
    m_NameList.Free();
    ResetModel();
    // ResetModel has just zeroed this; byte 8, for one, needs its 2 back.
    m_nTrayState = tray;
    s.Op(OP_CLEAR_TAGS);
    CloseAllPanels();
    s.modeA = s.modeB = 0;
    s.Op(OP_REDRAW_MODE_A);
    m_nPlayMode = 0;
    // With 255 here, OnCategories takes the next disc's flags as new even when they equal those of
    // the disc that left.
    m_LastDaFlags = 255;
    memset(m_CategoryAvailable, 0, sizeof(m_CategoryAvailable));
    m_nLastSync = 0;
    m_bForceVideoRefresh = TRUE;
    // What belonged to the disc that left: its resume point, where its list
    // was paged to and its pop-up.
    m_bResumePending = FALSE;
    s.listSelected = s.listPageStart = 0;
    s.listPage = s.listPageCount = 1;
    ShowPopup(m_PopupCode);
    if (m_nSplitState == 1 || m_nSplitState == 2) SendMessage(m_hWnd, WM_PIP_CHANGE, 3, 0);
    StatusText(FALSE);
  }
}

// Folds deck codes 0 to 13 into the player's own states: 2 and 3 become 3 (playing), 4 to 7 stay
// as they are, 8 and 9 become 2, 10 becomes 0 and the others 1. A code above 13 keeps the last
// state.
void CLoaderFrm::OnPlayState(const BYTE* d) {
  if (d[0] <= 13) {
    switch (d[0]) {
      case 2: case 3: m_nPlayState = 3; break;
      case 4: case 5: case 6: case 7: m_nPlayState = d[0]; break;
      case 8: case 9: m_nPlayState = 2; break;
      case 10: m_nPlayState = 0; break;
      default: m_nPlayState = 1; break;
    }
  }
  // Pause is offered only while the disc plays at speed: during a search the
  // button plays, and leaving or changing folder sends no pause or stop.
  m_bPlayingShown = m_nPlayState == 3;
  m_pScreens->Op(OP_PLAY_BUTTON);
  // AlignPlayMode sends nothing while these ticks are not zero.
  if (d[1] == 3 || d[1] == 4) m_nModeBlockTicks = 10;
}

// Maps the deck's disc byte to a kind: 0 none, 1 with titles, 2 and 3 with tracks, 4 to 6 with
// files. A change within 4 to 6 can keep an open panel, while any change that touches a lower kind
// closes them all.
void CLoaderFrm::OnDiscKind(const BYTE* d) {
  if (m_bIgnoreDiscKind) return;
  CLoaderScreens& s = *m_pScreens;
  int kind;
  BOOL codePage = m_bNamesInCodePage;
  switch (d[0]) {
    case 1: case 2: kind = 1; break;
    case 9: case 128: case 129: case 130: case 131: case 132: kind = 2; break;
    case 5: case 6: kind = 3; break;
    case 7: case 8: kind = 5; break;
    // Byte 48 does not settle the kind alone: the same disc can move between 4 and 6 as the
    // current item changes.
    case 48: kind = m_nDeckVersion >= 300 && ItemIsVideo(m_nCurrentItem) ? 4 : 6; break;
    case 3: case 4: case 19: case 49: case 50:
      kind = 4;
      codePage = d[0] == 19;
      break;
    default: kind = 0; break;
  }
  // Stored ahead of the early return, because bytes 19 and 3 are both kind 4 yet differ in how
  // names are read.
  m_bNamesInCodePage = codePage;
  const int old = m_nDiscKind;
  if (kind == old) return;
  if (kind < 4 || old < 4) {
    if (old < 4 && kind >= 4) {
      // The ticks keep OnItem from moving the list, and the flag lets OnFileInfo take the first
      // folder without stopping play.
      m_nListBlockTicks = 20;
      m_bNewFileDisc = 1;
    }
    CloseAllPanels();
    // No disc to search on: a held search ends here, not at a release
    // that may never come to this window.
    if (kind == 0) EndSearchHold();
    m_nDiscKind = kind;
    ScreenMode(kind != 0 ? 1 : 0);
  } else {
    m_nDiscKind = kind;
    if (m_nSplitState != 1 && m_nSplitState != 2)
      ScreenMode(1);
    else if (kind != 4)
      ShowControls(FALSE);
    // Panel 2 is the file list, which stays open only on kind 4. For another kind it is closed
    // here together with its box mark, so that mark and panel agree.
    if (m_nOpenPanel == 2) {
      if (kind != 4) {
        s.Show(SCREEN_FILELIST, SW_HIDE);
        s.boxMark[BOX_NAME] = FALSE;
        s.Op(OP_REDRAW_BOX, BOX_NAME);
        ShowControls(TRUE);
        m_nOpenPanel = -1;
      } else if (m_nDeckVersion >= 300) {
        s.Show(SCREEN_FILELIST, SW_SHOWNA);
      } else if (s.Hwnd(SCREEN_FILELIST)) {
        SetWindowPos(s.Hwnd(SCREEN_FILELIST), HWND_TOP, 154, 115, 488, 333, SWP_SHOWWINDOW);
      }
    }
    if (m_nOpenPanel == 1) s.Show(SCREEN_NUMBERPAD, SW_SHOWNA);
  }
  s.Op(OP_MENU_BUTTON, kind == 1 || kind == 3);
  // Kind 1 drops mode A on every deck, kinds 5 and 6 only on decks below 300.
  if (s.modeA && (kind == 1 || (m_nDeckVersion < 300 && (kind == 5 || kind == 6)))) {
    s.modeA = 0;
    s.Op(OP_REDRAW_MODE_A);
  }
}

// These bytes are plain binary, unlike the BCD lengths in OnItem. Minutes of 60 or more carry into
// hours: 0 h 75 min becomes 1 h 15 min. A repeated time draws nothing.
void CLoaderFrm::OnTime(const BYTE* d) {
  int h = 0, m = 0, sec = 0;
  if (m_nDiscKind >= 1 && m_nDiscKind <= 6) {
    h = d[0];
    m = d[1];
    sec = d[2];
  }
  h += m / 60;
  m %= 60;
  if (h == m_nCurHours && m == m_nCurMinutes && sec == m_nCurSeconds) return;
  m_nCurHours = h;
  m_nCurMinutes = m;
  m_nCurSeconds = sec;
  m_nCurTime = h * 3600 + m * 60 + sec;
  // Under the seek guard the new time is stored but not drawn.
  if (!m_bSeekGuard) {
    if (m_nDiscKind < 4) m_pScreens->Op(OP_REDRAW_BOX, BOX_TIME);
    m_pScreens->Op(OP_REDRAW_PROGRESS);
  }
}

// Takes the item count and length first, then title and item, then the list position. The paging
// at the end relies on the count read at the top.
void CLoaderFrm::OnItem(const BYTE* d) {
  CLoaderScreens& s = *m_pScreens;
  const int kind = m_nDiscKind;
  m_nItemCount = Word(d, 5);
  const int oldTotal = m_nTotalTime;
  if (kind >= 1 && kind <= 6) {
    int h, m, sec;
    if (kind == 1) {
      h = Bcd(d[10]);
      m = Bcd(d[11]);
      sec = Bcd(d[12]);
    } else if (d[7] == 255 || d[8] == 255 || d[9] == 255) {
      // A single 255 makes the whole length zero; Bcd would turn it into 165.
      h = m = sec = 0;
    } else {
      h = Bcd(d[7]);
      m = Bcd(d[8]);
      sec = Bcd(d[9]);
    }
    h += m / 60;
    m %= 60;
    m_nTotalHours = h;
    m_nTotalMinutes = m;
    m_nTotalSeconds = sec;
    m_nTotalTime = h * 3600 + m * 60 + sec;
  } else {
    m_nTotalHours = m_nTotalMinutes = m_nTotalSeconds = m_nTotalTime = 0;
  }
  // A new item's length shows at once, not with its first second of play.
  if (m_nTotalTime != oldTotal && !m_bSeekGuard) s.Op(OP_REDRAW_PROGRESS);
  int title = 0, item = 0;
  BOOL titleKnown = TRUE;
  if (kind == 1) {
    m_nTitleCount = Word(d, 3);
    title = d[0];
    item = Word(d, 1);
    // A title of 255 leaves the last title standing. Kinds without titles pass 0 as known, which
    // clears an old one.
    titleKnown = title != 255;
  } else if (kind == 2 || kind == 3) {
    item = d[0];
  } else if (kind >= 4 && kind <= 6) {
    item = Word(d, 1);
    if (m_nDeckVersion < 300) {
      const int folder = Word(d, 3);
      // The folder number is stored only when the deck's folder answer reaches OnFileInfo, so each
      // item status until then sends the request again.
      if (folder != m_nFolderNumber) {
        RETAILMSG(1, (TEXT("############## Folder Changed! : %d --> %d \r\n"), m_nFolderNumber.load(), folder));
        const BYTE p[3] = {1, static_cast<BYTE>(folder >> 8), static_cast<BYTE>(folder)};
        SendDeckCommand(DECK_FILE_REQUEST, p, 3);
      }
    }
  }
  if (titleKnown && title != m_nTitleNumber) {
    m_nTitleNumber = title;
    s.Op(OP_REDRAW_BOX, BOX_TITLE);
  }
  // 255 is no item only where the item is a byte (track discs); the
  // 16-bit items of titled and file discs have a real item 255.
  const BOOL byteItem = kind == 2 || kind == 3;
  if ((!byteItem || item != 255) && item > 0 && item != m_nCurrentItem) {
    m_nCurrentItem = item;
    s.Op(OP_REDRAW_BOX, BOX_CHAPTER);
    if (kind > 3) {
      if (kind == 4) {
        s.Op(OP_CLEAR_TAGS);
        // Stays set until the tags arrive in OnFileInfo. Setting the timer again under the same id
        // restarts its 200 ms, so quick skips do not pile up timers.
        m_bInfoRequestPending = TRUE;
        SetTimer(m_hWnd, TIMER_INFO_REQUEST, 200, NULL);
      } else {
        s.Op(OP_REDRAW_BOX, BOX_NAME);
      }
      StatusText(TRUE);
    }
  }
  if (kind >= 4 && kind <= 6) {
    const int position = Word(d, 11);
    // A position seen while the ticks run is not stored, so the same position still moves the list
    // once they are over.
    if (position >= 1 && position != m_nListPosition && m_nListBlockTicks == 0) {
      m_nListPosition = position;
      const int oldSelected = s.listSelected, oldPage = s.listPage, oldCount = s.listPageCount;
      s.listSelected = position - 1;
      // Six rows make a page. Position 14 of 20 items selects row 13 on the page starting at row
      // 12, which is page 3 of 4.
      s.listPageStart = ((position - 1) / 6) * 6;
      s.listPage = (position - 1) / 6 + 1;
      s.listPageCount = (m_nItemCount - 1) / 6 + 1;
      if (s.listPage != oldPage || s.listPageCount != oldCount)
        s.Op(OP_LIST_REDRAW);
      else
        s.Op(OP_LIST_ROWS, oldSelected, s.listSelected);
    }
  }
}

// Takes search speed, play mode and pop-up from one status. A mode byte with no match becomes 255,
// which differs from modes 0 to 2 and so leads to AlignPlayMode.
void CLoaderFrm::OnModePopup(const BYTE* d) {
  CLoaderScreens& s = *m_pScreens;
  if (d[1] != s.speed) {
    s.speed = d[1];
    s.Op(OP_REDRAW_SPEED, d[1]);
  }
  int mode = 255;
  switch (d[2]) {
    case 3: mode = 0; break;
    case 2: mode = m_nDiscKind == 1 ? 0 : 255; break;
    case 4: case 5: case 6: case 7: case 19: mode = 1; break;
    case 15: case 16:
      mode = 2;
      // The player's mode falls to 0 while the deck's is 2, so the comparison below fails and
      // AlignPlayMode switches the deck's mode A off.
      if (m_nDeckVersion < 300 && (m_nDiscKind == 5 || m_nDiscKind == 6)) m_nPlayMode = 0;
      break;
  }
  if (mode != m_nPlayMode) AlignPlayMode(mode);
  m_PopupCode = d[4];
  // With lock mode 0 the question is answered at once and the pop-up is left as it was.
  if (m_PopupCode == POPUP_PASSWORD && GetLoaderLockMode() == 0) {
    const BYTE yes = 1;
    SendDeckCommand(DECK_PASSWORD, &yes, 1);
    return;
  }
  ShowPopup(m_PopupCode);
}

void CLoaderFrm::ShowPopup(BYTE code) {
  HWND w = m_PopupWnd.GetSafeHwnd();
  if (code == POPUP_SPINDLE || code == POPUP_BAD_DISC || code == POPUP_TRAY || code == POPUP_PASSWORD) {
    m_PopupWnd.SetCode(code);
    if (w) {
      SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
      // Raising a window that is already visible does not repaint it, so a changed code needs this
      // to show.
      InvalidateRect(w, NULL, FALSE);
    }
  } else {
    // Taken down: what it asked is over.
    m_PopupWnd.SetCode(code);
    if (w) ShowWindow(w, SW_HIDE);
  }
}

// Brings the deck to the player's mode, not the other way round. It sends only with the tray in
// state 1, a disc playing and no block ticks left; otherwise a later status that still differs
// tries again.
void CLoaderFrm::AlignPlayMode(int deckMode) {
  const BYTE* cc = reinterpret_cast<const BYTE*>(&m_DeckState) + DECK_SLOT_CC;
  if (m_nTrayState != 1 || m_nDiscKind == 0 || m_nModeBlockTicks != 0 || (cc[1] != 0 && cc[1] != 2) ||
      m_nPlayState != 3)
    return;
  auto send = [this](BYTE command, BYTE value) { SendDeckCommand(command, &value, 1); };
  switch (m_nPlayMode) {
    case 0:
      if (m_nDiscKind == 1) {
        send(DECK_PLAY_MODE, m_nDeckVersion < 300 ? 3 : 0);
      } else {
        if (deckMode == 2) send(DECK_MODE_A, 0);
        send(DECK_PLAY_MODE, 2);
      }
      break;
    case 1: send(DECK_PLAY_MODE, 1); break;
    case 2:
      if (m_nDiscKind == 1) {
        // Kind 1 does not take mode 2. Only the player's choice changes here, and a later status
        // sends mode 0 if the deck differs.
        m_nPlayMode = 0;
      } else {
        send(DECK_PLAY_MODE, 0);
        send(DECK_MODE_A, 1);
      }
      break;
  }
}

NAME_FORM CLoaderFrm::NameForm() const {
  // A language outside the table uses its first entry.
  const int lang = m_nLanguage >= 0 && m_nLanguage < LCID_COUNT ? m_nLanguage : 0;
  return {m_nDeckVersion, m_bNamesInCodePage, LCID_CODEPAGES[lang]};
}

// The first byte tells a folder (1), an item name (2) or tags (3). The parsers read the whole
// stored record, not d.
void CLoaderFrm::OnFileInfo(const BYTE* d) {
  if (m_nDiscKind < 4) return;
  CLoaderScreens& s = *m_pScreens;
  switch (d[0]) {
    case 1: {
      int folder, count;
      std::u16string name;
      ParseFolder(m_DeckState, NameForm(), &folder, &count, &name);
      if (m_nDeckVersion < 300) m_nItemCount = count;
      if (folder == m_nFolderNumber) return;
      m_nFolderNumber = folder;
      // The first folder of a new disc is no change of folder: play goes on, and the list and tags
      // stay.
      if (!m_bNewFileDisc) {
        if (m_bPlayingShown) Stop();
        m_NameList.Free();
        s.listSelected = 0;
        m_nListPosition = 0;
        s.listPageStart = 0;
        s.listPage = 1;
        // 13 items give 3 pages; an empty folder gives 1, as -1 / 6 is 0.
        s.listPageCount = (count - 1) / 6 + 1;
        s.Op(OP_LIST_REDRAW);
        s.Op(OP_CLEAR_TAGS);
      }
      m_FolderName = name;
      s.Op(OP_REDRAW_BOX, BOX_NAME);
      m_nCurHours = m_nCurMinutes = m_nCurSeconds = 0;
      m_bNewFileDisc = 0;
      break;
    }
    case 2: {
      // Cleared before parsing, so an answer that cannot be read ends the wait too.
      m_bNameRequestPending = 0;
      int item;
      DISC_ENTRY e;
      if (!ParseItemName(m_DeckState, NameForm(), m_nItemCount, &item, &e)) return;
      m_NameList.Put(item, e);
      if (item == m_nCurrentItem) {
        s.Op(OP_REDRAW_BOX, BOX_NAME);
        if (m_Id3Title.empty()) s.Op(OP_REDRAW_TAGS);
        StatusText(TRUE);
      }
      // Item 14 is row 13, drawn when the page starts at row 12 and so covers rows 12 to 17.
      if (item - 1 >= s.listPageStart && item - 1 < s.listPageStart + 6) s.Op(OP_LIST_ROW, item);
      break;
    }
    case 3: {
      ParseTags(m_DeckState, NameForm().codePageId, &m_Id3Title, &m_Id3Artist, &m_Id3Album, &m_Id3Genre);
      s.Op(OP_REDRAW_TAGS);
      m_bInfoRequestPending = FALSE;
      break;
    }
  }
}

void CLoaderFrm::OnCategories(const BYTE* d) {
  if (d[0] == m_LastDaFlags) return;
  m_LastDaFlags = d[0];
  if (m_nDeckVersion < 300) m_pScreens->Op(OP_LIST_CATEGORIES);
  // One bit for each category: a byte of 5 gives 1, 0, 1.
  for (int i = 0; i < 3; i++) m_CategoryAvailable[i] = (d[1] >> i) & 1;
  // Like -1, this matches no real folder, so the next folder record is taken as a change.
  m_nFolderNumber = -2;
}
