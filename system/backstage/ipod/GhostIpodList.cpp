// Browsing: the top and Music menus and the category lists in pages of six,
// run by the list thread.
#include <string.h>

#include "GhostIpod.h"
#include "kvo_messages.h"

// Runs the browsing menus as a state machine: m_Status.listState chooses the menu and m_byListStep
// the step within it. ListLoop repeats RunListStep under m_Lock; one step sends a request, and a
// later one waits until OnExtended has filled m_Ack, m_Status.items or m_Names. Step 4 means that
// the page is shown and the user's request is awaited. The path, title and page stacks remember
// the way down, so that Back finds the list and page it came from. Recover ends a wait when the
// iPod reports an error or stays silent.
#define IPOD_LOG(...) RETAILMSG(1, (__VA_ARGS__))

namespace {

constexpr DWORD kWaitMs = 10;          // between re-runs of a waiting step
constexpr DWORD kRecoverMs = 4000;     // a step that waits longer starts over
constexpr WORD kBack = 0x3FFF;

// The order is fixed: MusicMenu turns entry i into category i + 1, so Songs at 4 becomes 5, the
// category of tracks.
const LPCWSTR kMusicEntries[6] = {TEXT("Playlists"), TEXT("Artists"), TEXT("Albums"),
                                  TEXT("Genres"),    TEXT("Songs"),   TEXT("Composers")};

// Indexed by the place given to Recover: 0 to 2 come from CategoryList, 3 and 4 from AllSongs.
const LPCWSTR kAckErrorPlaces[5] = {
    TEXT("::BACKSTAGE:GHOSTIPOD:ACK_ERROR(ListControlCommandProcessSub_2:Ipod_List_Sub_Step_1) \r\n"),
    TEXT("::BACKSTAGE:GHOSTIPOD:ACK_ERROR(ListControlCommandProcessSub_2:Ipod_List_Sub_Step_2) \r\n"),
    TEXT("::BACKSTAGE:GHOSTIPOD:ACK_ERROR(ListControlCommandProcessSub_2:Ipod_List_Sub_Step_3) \r\n"),
    TEXT("::BACKSTAGE:GHOSTIPOD:ACK_ERROR(ListControlPreProcessforSongs:Ipod_List_Sub_Step_1) \r\n"),
    TEXT("::BACKSTAGE:GHOSTIPOD:ACK_ERROR(ListControlPreProcessforSongs:Ipod_List_Sub_Step_2) \r\n")};

// out needs room for 260 characters and must not overlap text, since it is cleared first. At most
// 259 are copied, so a zero ends it.
void CopyText(WCHAR* out, LPCWSTR text) {
  memset(out, 0, 260 * sizeof(WCHAR));
  for (int i = 0; i < 259 && text[i]; i++) out[i] = text[i];
}

// The category a selection leads to.
BYTE NextCategory(BYTE category) {
  switch (category) {
    case 1: return 5;  // playlist: its tracks
    case 2: return 3;  // artist: albums
    case 3: return 5;  // album: tracks
    case 4: return 2;  // genre: artists
    case 6: return 3;  // composer: albums
    case 7: return 5;  // audiobook: its chapters
  }
  return 5;
}

}  // namespace

void CGhostIpod::ListLoop(LinkSession& s) {
  while (s.run.load()) {
    WaitForSingleObject(s.listEvent, INFINITE);
    for (;;) {
      if (!s.run.load()) return;
      BOOL more, progressed;
      {
        // Held for a single step and dropped before Flush and the wait, so neither happens under
        // the lock.
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        // Only a connected iPod has menus: a step still waiting when the
        // iPod went would otherwise build the top menu over "NOT CONNECTED".
        more = (m_Status.flags & IPOD_FLAG_COMPLETE) && (m_byListStep != 4 || m_wListRequest != 0xFFFF);
        progressed = more ? RunListStep() : TRUE;
      }
      Flush();
      if (!more) break;
      // The step still waits for a reply. The event or 10 ms brings it round again, so Recover can
      // measure time even when no reply comes.
      if (!progressed) WaitForSingleObject(s.listEvent, kWaitMs);
    }
  }
}

void CGhostIpod::ClearEntries() { memset(m_Status.entry, 0, sizeof(m_Status.entry)); }

void CGhostIpod::PushTitle(LPCWSTR text) {
  if (m_nTitleDepth < 10) CopyText(m_Titles[m_nTitleDepth++], text);
}

void CGhostIpod::SelectRecord(BYTE category, DWORD index) {
  // The index goes out high byte first with its upper half as zeros: 300 becomes 0, 0, 1, 44. It
  // must stay below 65536.
  SendExtended(0x0038, {category, 0, 0, static_cast<BYTE>(index >> 8), static_cast<BYTE>(index), SortOrder()});
  AwaitAck(0x0038);
}

BYTE CGhostIpod::SortOrder() const {
  const WORD model = static_cast<WORD>(m_Status.modelId >> 16);
  // Region 0 with model 11 gives 0xFF; region 0 with model 12, or region 1 with any model, gives
  // 4.
  return m_dwRegion == 0 && model != 12 && model != 16 ? 0xFF : 4;
}

// TRUE means that the next step may run at once, FALSE that this one still waits.
BOOL CGhostIpod::RunListStep() {
  switch (m_Status.listState) {
    case 0: return TopMenu();
    case 1: return MusicMenu();
    case 2: return CategoryList(FALSE);
    case 3: return AllSongs();
    case 4: return CategoryList(TRUE);
  }
  m_Status.listState = 0;
  return TRUE;
}

BOOL CGhostIpod::TopMenu() {
  if (m_byListStep == 0) {
    ClearEntries();
    WCHAR text[260];
    // A name of up to 257 characters: the status text keeps what fits.
    _snwprintf(text, 260, TEXT("iPod - %s"), m_Status.name);
    // _snwprintf writes no closing zero when the text fills the buffer: 7 characters before a name
    // of 257 make 264.
    text[259] = 0;
    SetStatusText(text);
    CopyText(m_Status.entry[0], TEXT("Music"));
    DWORD n = 1;
    if (m_Status.flags & IPOD_FLAG_VIDEO) CopyText(m_Status.entry[n++], TEXT("Videos"));
    m_Status.items = m_Status.entries = n;
    m_Status.page = m_Status.pages = 1;
    QueueStatus(CD_IPOD_STATUS);
    // 0xFFFF stands for no request; together with step 4 it lets ListLoop go back to sleep.
    m_wListRequest = m_wListIndex = 0xFFFF;
    m_byListStep = 4;
    return TRUE;
  }
  const WORD request = m_wListRequest;
  m_wListRequest = m_wListIndex = 0xFFFF;
  // Bit 0x8000 marks a choice and the low bits give the entry, so 0x8001 is Videos, taken only if
  // that entry is shown.
  if (request == 0x8000) {
    SendExtended(0x003B, {1});
    m_Status.listState = 1;
    m_byListStep = 0;
    m_Status.page = 0;
    m_byNoFrameLimit = 2;
  } else if (request == 0x8001 && (m_Status.flags & IPOD_FLAG_VIDEO)) {
    SendExtended(0x003B, {2});
    m_Status.listState = 4;
    m_byListStep = 0;
    m_Status.page = 0;
    m_byNoFrameLimit = 8;
  } else {
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Top menu: request dropped(0x%x) \r\n"), request);
  }
  return TRUE;
}

BOOL CGhostIpod::MusicMenu() {
  if (m_byListStep == 0) {
    ClearEntries();
    SetStatusText(TEXT("Music"));
    // A page of 1 brings the audiobooks, another value the six categories. TopMenu and ListRequest
    // set 0 to begin with the first page.
    if (m_Status.page == 1) {
      CopyText(m_Status.entry[0], TEXT("Audiobooks"));
      m_Status.page = 2;
      m_Status.entries = 2;
    } else {
      for (int i = 0; i < 6; i++) CopyText(m_Status.entry[i], kMusicEntries[i]);
      m_Status.entries = 6;
      m_Status.page = 1;
    }
    m_Status.pages = 1;
    m_Status.items = 6;
    QueueStatus(CD_IPOD_STATUS);
    m_nPathDepth = 0;
    m_wListRequest = m_wListIndex = 0xFFFF;
    m_byListStep = 4;
    return TRUE;
  }
  const WORD request = m_wListRequest;
  m_wListRequest = m_wListIndex = 0xFFFF;
  if (!(request & 0x8000)) {
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Music menu: request dropped(0x%x) \r\n"), request);
    return TRUE;
  }
  // Drops the two upper bits. What is left is an entry, or kBack as in 0xBFFF.
  const WORD entry = request & 0x3FFF;
  if (entry == kBack) {
    m_Status.listState = 0;
    m_wItem = 0xFFFF;
    m_byListStep = 0;
    m_Status.page = 0;
    return TRUE;
  }
  // The second page holds the audiobooks alone.
  WORD item = 0;
  if (m_Status.page == 2) {
    if (entry == 0) item = 7;
  } else if (entry < 6) {
    item = static_cast<WORD>(entry + 1);
  }
  if (item == 0) {
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Music menu: request dropped(0x%x) \r\n"), request);
    return TRUE;
  }
  WCHAR chosen[260];
  CopyText(chosen, m_Status.entry[entry]);
  m_wItem = item;
  m_Status.page = 0;
  m_byListStep = 0;
  // Songs need the extra steps of AllSongs. For the others the path starts with the category
  // itself, so Back from its first list leads here.
  if (item == 5) {
    m_Status.listState = 3;
  } else {
    m_Status.listState = 2;
    m_nPathDepth = 0;
    m_Path[m_nPathDepth++] = item;
  }
  SetStatusText(chosen);
  return TRUE;
}

// A step that waits: an error acknowledgement goes back to the Music menu,
// a wait of more than 4 s to the top menu.
BOOL CGhostIpod::Recover(int place) {
  // 0xFF means that no acknowledgement has come yet, 0 success, and other values an error.
  if (m_Ack.result != 0 && m_Ack.result != 0xFF) {
    m_Status.listState = 1;
    m_byListStep = 0;
    m_wListRequest = m_wListIndex = 0xFFFF;
    m_Ack.command = 0;
    m_Ack.result = 0xFF;
    RETAILMSG(1, (TEXT("%s"), kAckErrorPlaces[place < 5 ? place : 0]));
    return TRUE;
  }
  const DWORD now = GetTickCount();
  // The first call of a wait only starts the clock. 0 means not started, so a tick count of 0 is
  // kept as 1.
  if (m_dwWaitStart == 0) {
    m_dwWaitStart = now ? now : 1;
    return FALSE;
  }
  // The unsigned difference survives the wrap of GetTickCount: from 0xFFFFFF00 to 0x00000100 is
  // 512 ms.
  if (now - m_dwWaitStart > kRecoverMs) {
    m_Status.listState = 0;
    m_byListStep = 0;
    m_wListRequest = m_wListIndex = 0xFFFF;
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Time Out::Emergency Error Recovery!! LOC(%d): 0x%x : 0x%x \r\n"), place, now,
             m_dwWaitStart);
    m_dwWaitStart = 0;
    return TRUE;
  }
  return FALSE;
}

// Reaches the songs by opening record 0 of category 1, then hands over to CategoryList at step 1
// to list category 5.
BOOL CGhostIpod::AllSongs() {
  switch (m_byListStep) {
    case 0:
      SendExtended(0x0016);
      AwaitAck(0x0016);
      m_nTitleDepth = m_nPageDepth = 0;
      PushTitle(m_Status.statusText);
      m_dwWaitStart = 0;
      m_byListStep = 1;
      return TRUE;
    case 1:
      if (!(m_Ack.command == 0x0016 && m_Ack.result == 0)) return Recover(3);
      m_Ack.command = 0;
      m_dwWaitStart = 0;
      // Marks the count as not yet received; the reply 0x0019 replaces it. It has to be in place
      // before that reply can arrive.
      m_Status.items = 0xFFFFFFFF;
      SendExtended(0x0018, {1});
      m_Status.first = 0;
      m_byListStep = 2;
      return TRUE;
    case 2:
      if (m_Status.items == 0xFFFFFFFF) return Recover(4);
      m_dwWaitStart = 0;
      SelectRecord(1, 0);
      m_nPathDepth = 0;
      m_Path[m_nPathDepth++] = 5;
      m_wItem = 5;
      m_Status.listState = 2;
      m_byListStep = 1;
      m_Status.page = 0;
      return TRUE;
  }
  m_byListStep = 0;
  return TRUE;
}

// Step 0 resets the stacks, 1 asks for the number of records, 2 for a page, 3 waits for its names
// and shows it, 4 serves requests.
BOOL CGhostIpod::CategoryList(BOOL videos) {
  switch (m_byListStep) {
    case 0:
      SendExtended(0x0016);
      AwaitAck(0x0016);
      if (videos) {
        SetStatusText(TEXT("Videos"));
        m_nPathDepth = 0;
        m_Path[m_nPathDepth++] = 4;
        m_wItem = 4;
        m_Ack.command = 0xFF;
        m_bAutoSelect = FALSE;
      }
      m_nTitleDepth = m_nPageDepth = 0;
      PushTitle(m_Status.statusText);
      m_dwWaitStart = 0;
      m_byListStep = 1;
      return TRUE;
    case 1: {
      const BOOL acked = (m_Ack.command == 0x0016 || m_Ack.command == 0x0038) && m_Ack.result == 0;
      // Back sets the command to 0xFF to go on without an acknowledgement; the videos list does
      // not wait for one here.
      if (!videos && !acked && m_Ack.command != 0xFF) return Recover(0);
      m_Ack.command = 0;
      m_dwWaitStart = 0;
      m_Status.items = 0xFFFFFFFF;
      m_byCategory = static_cast<BYTE>(m_wItem);
      SendExtended(0x0018, {m_byCategory});
      m_Status.first = 0;
      // page is 0 after Back, and the page left on the way down comes off the stack: a choice made
      // at first = 12 returns to 12. After a choice page is at least 1, so the new list starts at
      // 0.
      if (m_Status.page == 0 && m_nPageDepth > 0) m_Status.first = m_PageStack[--m_nPageDepth];
      m_Status.next = 0;
      m_byListStep = 2;
      return TRUE;
    }
    case 2: {
      if (m_Status.items == 0xFFFFFFFF) return Recover(1);
      m_dwWaitStart = 0;
      if (videos && m_bAutoSelect) {
        // The first record of each level down to the tracks.
        SelectRecord(m_byCategory, 0);
        // Category 4 leads to 2, 2 to 3 and 3 to 5. At 5 the path is cut to {4, 5}, leaving out
        // the levels passed on the way.
        BYTE next = m_byCategory == 4 ? 2 : m_byCategory == 2 ? 3 : 5;
        if (m_nPathDepth < 10) m_Path[m_nPathDepth++] = next;
        if (next == 5) {
          m_nPathDepth = 2;
          m_Path[1] = 5;
          m_bAutoSelect = FALSE;
        }
        m_wItem = next;
        m_Ack.command = 0xFF;
        m_byListStep = 1;
        return TRUE;
      }
      // 20 items with first at 18 leave 2; a first past the end leaves 0 instead of wrapping.
      DWORD left = m_Status.items > m_Status.first ? m_Status.items - m_Status.first : 0;
      m_dwPageSize = left < 6 ? left : 6;
      // Emptied before the request, since the reply handler appends and stops at six names.
      m_Names.clear();
      if (m_Status.items > 0) {
        std::vector<BYTE> d{m_byCategory};
        for (DWORD v : {m_Status.first, m_dwPageSize})
          for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<BYTE>(v >> s));
        SendExtended(0x001A, d);
      }
      // A first of 0 gives page 1, 6 gives 7 / 6 + 1 = 2, and 12 gives 3.
      m_Status.page = (m_Status.first + 1) / 6 + 1;
      m_byListStep = 3;
      return TRUE;
    }
    case 3: {
      // next is the last received index plus one: with first 6 and six records, index 11 makes it
      // 12 and the page is complete. An empty list has nothing to wait for.
      if (m_Status.next - m_Status.first != m_dwPageSize && m_Status.items > 0) {
        if (!Recover(2)) return FALSE;
        if (m_byListStep != 3) return TRUE;
      }
      m_dwWaitStart = 0;
      ClearEntries();
      DWORD n = static_cast<DWORD>(m_Names.size());
      if (n > m_dwPageSize) n = m_dwPageSize;
      for (DWORD i = 0; i < n; i++) CopyText(m_Status.entry[i], reinterpret_cast<LPCWSTR>(m_Names[i].c_str()));
      if (n < m_dwPageSize) {
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:### Error:Not enough Data!:%d %d\r\n"), n, m_dwPageSize);
        m_Status.entries = n;
      } else {
        m_Status.entries = m_dwPageSize;
      }
      QueueStatus(CD_IPOD_LIST_PAGE);
      m_wListRequest = m_wListIndex = 0xFFFF;
      m_byListStep = 4;
      return TRUE;
    }
  }
  return ListRequest(videos);
}

BOOL CGhostIpod::ListRequest(BOOL videos) {
  const WORD request = m_wListRequest, index = m_wListIndex;
  m_wListRequest = m_wListIndex = 0xFFFF;
  if (!(request & 0x8000)) {
    // A page turn comes in m_wListIndex: 0x8000 goes forward, 0x8001 back. Step 2 fetches the page
    // without asking for the count again.
    if (!(index & 0x8000)) return TRUE;
    if (!(index & 1)) {
      if (m_Status.page < m_Status.pages) {
        m_Status.first = m_Status.next;
        m_byListStep = 2;
      }
    } else if (m_Status.page != 1) {
      m_Status.first = m_Status.first < 6 ? 0 : m_Status.first - 6;
      m_byListStep = 2;
    }
    return TRUE;
  }
  const WORD entry = request & 0x3FFF;
  if (entry == kBack) {
    if (videos) {
      m_byListStep = 0;
      if (m_nPathDepth <= 1) m_Status.listState = 0;
      m_Status.page = 0;
      return TRUE;
    }
    // The path ends with the list on show, so two back and one on give its parent: {4, 2, 3} at
    // depth 3 leads to item 2 at depth 2. Depth 1 becomes -1, which means the Music menu.
    m_nPathDepth -= 2;
    if (m_nPathDepth >= 0) {
      m_wItem = m_Path[m_nPathDepth];
      m_nPathDepth++;
      if (m_wItem != 5) {
        std::vector<BYTE> d{static_cast<BYTE>(m_wItem), 0xFF, 0xFF, 0xFF, 0xFF};
        SendExtended(0x0017, d);
        AwaitAck(0x0017);
      }
      m_Ack.command = 0xFF;
      if (m_nTitleDepth > 1) m_nTitleDepth--;
      if (m_nTitleDepth > 0) SetStatusText(m_Titles[m_nTitleDepth - 1]);
      m_byListStep = 1;
      m_Status.page = 0;
    } else {
      m_nPathDepth = 0;
      m_Status.listState = 1;
      m_byListStep = 0;
      m_Status.page = 0;
    }
    return TRUE;
  }
  if (entry >= m_Status.entries) {
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:List: request dropped(0x%x) \r\n"), request);
    return TRUE;
  }
  const DWORD index2 = m_Status.first + entry;
  if (m_byCategory == 5) {
    // Tracks are played, not opened, and the list stays at step 4. With shuffle on, mode 0 is sent
    // before the record is selected.
    PlayControl(2);
    if (m_Status.shuffle == 0) {
      SelectRecord(5, index2);
    } else {
      SendExtended(0x002E, {0, 1});
      SelectRecord(5, index2);
      SetTimer(GetSafeHwnd(), TIMER_IPOD_SHUFFLE, 3000, NULL);
    }
    return TRUE;
  }
  if (videos && m_byCategory == 4 && entry == 0) m_bAutoSelect = TRUE;
  SelectRecord(m_byCategory, index2);
  // Relies on first being a multiple of 6: first 12 and entry 3 give 15 % 6 = 3.
  SetStatusText(m_Status.entry[index2 % 6]);
  PushTitle(m_Status.statusText);
  // Kept for Back, which takes it off again in step 1 of CategoryList.
  if (m_nPageDepth < 10) m_PageStack[m_nPageDepth++] = m_Status.first;
  const BYTE next = NextCategory(m_byCategory);
  if (m_nPathDepth < 10) m_Path[m_nPathDepth++] = next;
  m_wItem = next;
  m_byListStep = 1;
  return TRUE;
}
