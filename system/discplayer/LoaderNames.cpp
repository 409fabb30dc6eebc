// The name thread: asks the deck for the names of the disc's items, one at
// a time, and waits for each answer (0xD5 kind 2, handled by the window
// thread, which fills the list). Decks below version 300 are walked a
// whole folder at a time; newer ones around the list cursor.
#include "LoaderFrm.h"

DWORD WINAPI CLoaderFrm::NameThread(LPVOID self) {
  static_cast<CLoaderFrm*>(self)->NameLoop();
  return 0;
}

void CLoaderFrm::StartNameThread() {
  if (m_hNameThread) return;
  m_bNameThreadRun = 1;
  m_hNameStop = CreateEvent(NULL, TRUE, FALSE, NULL);
  m_hNameThread = CreateThread(NULL, 0, NameThread, this, 0, NULL);
}

void CLoaderFrm::StopNameThread() {
  if (!m_hNameThread) return;
  m_bNameThreadRun = 0;
  SetEvent(m_hNameStop);
  // The thread may be sending to a window of this thread: keep handling
  // sent messages until it has ended.
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &m_hNameThread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
  CloseHandle(m_hNameThread);
  CloseHandle(m_hNameStop);
  m_hNameThread = NULL;
  m_hNameStop = NULL;
}

BOOL CLoaderFrm::NameSleep(DWORD ms) {
  if (!m_bNameThreadRun) return FALSE;
  WaitForSingleObject(m_hNameStop, ms);
  return m_bNameThreadRun != 0;
}

BOOL CLoaderFrm::RequestName(int item, DWORD firstWaitMs, DWORD retryMs, const std::function<BOOL()>& abandon) {
  for (;;) {
    const BYTE p[3] = {2, static_cast<BYTE>(item >> 8), static_cast<BYTE>(item)};
    m_bNameRequestPending = 1;
    SendDeckCommand(DECK_FILE_REQUEST, p, 3);
    const DWORD start = GetTickCount();
    if (!NameSleep(firstWaitMs)) return FALSE;
    BOOL resend = FALSE;
    while (m_bNameRequestPending && !resend) {
      if (abandon()) return FALSE;
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed > retryMs) {
        RETAILMSG(1, (TEXT("Request Error File Name %d %dms \r\n"), item, static_cast<int>(elapsed)));
        resend = TRUE;
        break;
      }
      if (!NameSleep(40)) return FALSE;
    }
    if (!resend) return TRUE;
  }
}

void CLoaderFrm::NameLoop() {
  // What the last complete pass covered, with the list it filled: a list
  // freed since (another disc, another folder) is asked for again even
  // where the folder number or the cursor came back to the same value
  // between two looks.
  int doneFolder = -100, lastPosition = -1;
  unsigned doneList = 0;
  while (m_bNameThreadRun) {
    if (m_nDiscKind > 3 && m_nUbarDiscState != 0) {
      const unsigned list = m_NameList.Generation();
      if (m_nDeckVersion < 300) {
        const int folder = m_nFolderNumber;
        if (folder != doneFolder || list != doneList) {
          auto moved = [this, folder, list] { return m_nFolderNumber != folder || m_NameList.Generation() != list; };
          BOOL whole = TRUE;
          for (int item = 1; item <= m_nItemCount && m_bNameThreadRun; item++) {
            if (moved()) {
              whole = FALSE;
              break;
            }
            if (m_NameList.IsValid(item)) continue;
            if (!RequestName(item, 50, 600, moved)) {
              whole = FALSE;
              break;
            }
          }
          if (whole && m_bNameThreadRun) {
            doneFolder = folder;
            doneList = list;
          }
        }
      } else {
        const int position = m_nListPosition;
        if (position == 0) {
          lastPosition = -1;
        } else if (position != lastPosition || list != doneList) {
          auto moved = [this, position, list] {
            return m_nListPosition != position || m_NameList.Generation() != list;
          };
          if (m_bNewFileDisc) {
            const BYTE p[3] = {1, 0, 1};
            SendDeckCommand(DECK_FILE_REQUEST, p, 3);
            if (!NameSleep(60)) break;
          }
          const int pageStart = ((position - 1) / 6) * 6;
          int last = pageStart + 13;
          if (last > m_nItemCount) last = m_nItemCount;
          BOOL whole = TRUE;
          for (int item = pageStart + 1; item <= last && m_bNameThreadRun; item++) {
            if (moved()) {
              whole = FALSE;
              break;
            }
            if (m_NameList.IsValid(item)) continue;
            if (!RequestName(item, 40, 300, moved)) {
              whole = FALSE;
              break;
            }
          }
          if (whole && m_bNameThreadRun) {
            lastPosition = position;
            doneList = list;
          }
        }
      }
    }
    if (!NameSleep(100)) break;
  }
}
