/*
 * Keeps the serial link to the DVB-T module running, mirrors the module's state in one record and
 * passes that record to the front end's window. Received bytes become replies in OnBytes, and
 * OnReply files them and often sends the next question, so a list load drives itself from counts
 * to pages to the current LCN. A one-second timer brings the link up in phases, repeats unanswered
 * questions and restarts a silent link. The window's messages and the receive callback share the
 * fields under m_Lock, which is not recursive: it must be released before SendCommand, SendStatus
 * or another method that locks.
 */
#include "GhostDvbT.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "BackstageDef.h"
#include "MainFrm.h"
#include "hu/cut_safe_save.h"
#include "kvo_messages.h"

CGhostDvbT g_GhostDvbT;

#define DVBT_PREFIX TEXT("::BACKSTAGE:GHOSTDVBT:")
#define DVBT_REG_KEY TEXT("SOFTWARE\\KVO\\SYSTEM")
#define DVBT_REG_VALUE TEXT("DvbTModuleConnection")
#define DVBT_VERSION_FILE TEXT("\\NAND Flash\\DVBTVersion.dat")

CGhostDvbT::CGhostDvbT() : m_Link(TEXT("COM6:"), DVBT_PREFIX) {}

CGhostDvbT::~CGhostDvbT() { m_Link.Close(); }

DVBT_STATUS CGhostDvbT::Status() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Status;
}

void CGhostDvbT::StartLink() {
  // Started once: "power on" also comes while the link runs.
  if (m_Link.IsOpen()) return;
  {
    // The fields are reset before the port opens, because replies can come in as soon as it does.
    // m_dwActive and m_wLastUi are left alone: WM_CREATE sets them, and they outlive a restart.
    std::lock_guard<std::mutex> lock(m_Lock);
    memset(&m_Status, 0, sizeof(m_Status));
    m_byPhase = 0;
    m_dwMisses = 16;
    m_dwCountdown = 3;
    m_bySeq = 0;
    m_wLast0701 = 0xFFFF;
    m_bReplySeen = FALSE;
    m_Counts = Ask();
    m_Counts.code = 0x0108;
    m_Pages = Ask();
    m_Pages.code = 0x0102;
    m_Lcn = Ask();
    m_Lcn.code = 0x0208;
    m_wNextPage = 1;
    m_byReload = kNoReload;
  }
  m_Receive.Reset();
  if (!m_Link.Open([this](const BYTE* d, DWORD n) { OnBytes(d, n); }))
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:CONNECT FAIL! \r\n")));
  SetTimer(GetSafeHwnd(), TIMER_DVBT_LINK, 1000, NULL);
}

void CGhostDvbT::StopLink() {
  if (GetSafeHwnd()) {
    KillTimer(GetSafeHwnd(), TIMER_DVBT_LINK);
    KillTimer(GetSafeHwnd(), TIMER_DVBT_SERVICE);
  }
  m_Link.Close();
}

void CGhostDvbT::SendCommand(WORD code, const BYTE* data, BYTE length) {
  BYTE seq;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    seq = m_bySeq++;
  }
  m_Link.Send(BuildDvbtFrame(seq, code, data, length));
}

BOOL CGhostDvbT::FrontEndActive() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return (m_dwActive & 1) != 0;
}

void CGhostDvbT::SendStatus(DWORD code) {
  HWND front = FindWindow(NULL, DVBT_WND);
  if (!front) return;
  auto copy = std::make_unique<DVBT_STATUS>(Status());
  COPYDATASTRUCT cds = {code, sizeof(DVBT_STATUS), copy.get()};
  if (SendMessage(front, WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds)) != 1)
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:GhostDvbT->DVBT(WM_COPYDATA) : Fail!! \r\n")));
}

void CGhostDvbT::OnBytes(const BYTE* data, DWORD length) {
  if (length) m_Receive.Append(data, length);
  // Every whole frame at once, as on the Bluetooth link.
  DVBT_REPLY reply;
  // Next returns FALSE for a partial frame, which waits for the next read, and after discarding a
  // bad one. The port is tested each time round, so closing it also ends a batch.
  while (m_Receive.Pending() > 5 && m_Link.IsOpen()) {
    if (!m_Receive.Next(&reply)) break;
    OnReply(reply);
  }
}

void CGhostDvbT::BeginAskLocked(Ask* ask, BYTE group) {
  ask->awaited = TRUE;
  ask->group = group;
  ask->ticks = 0;
  ask->repeats = 0;
  if (ask == &m_Pages) m_wNextPage = 1;
}

// The group as it was when the ask began: read later, another thread may
// have begun the next.
void CGhostDvbT::SendAsk(const Ask* ask, BYTE group) {
  if (ask == &m_Pages)
    SendCommand(ask->code, &group, 1);
  else
    SendCommand(ask->code);
}

// The ask is marked awaited before it is sent; the other way round, the mark could overwrite a
// quick answer, and the question would be repeated for nothing.
void CGhostDvbT::Await(Ask* ask, BYTE group) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    BeginAskLocked(ask, group);
  }
  SendAsk(ask, group);
}

// One slot is enough for all waiting loads, because a load from any group runs on to group 2. With
// 2 waiting, a request for 1 leaves 1; the counts then replace it, and a later 0 changes nothing.
// Needs m_Lock held.
void CGhostDvbT::DeferLoadLocked(BYTE from) {
  // The counts lead to group 0; of two groups the lower one leads to both.
  if (from == kReloadCounts || m_byReload == kReloadCounts)
    m_byReload = kReloadCounts;
  else if (m_byReload == kNoReload || from < m_byReload)
    m_byReload = from;
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:List load waits for the one running \r\n")));
}

void CGhostDvbT::AskCounts() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (LoadRunningLocked()) {
      DeferLoadLocked(kReloadCounts);
      return;
    }
    BeginAskLocked(&m_Counts, 0);
  }
  SendAsk(&m_Counts, 0);
}

void CGhostDvbT::RequestList(BYTE group) {
  if (group > 2) return;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (LoadRunningLocked()) {
      DeferLoadLocked(group);
      return;
    }
    BeginAskLocked(&m_Pages, group);
  }
  SendAsk(&m_Pages, group);
}

void CGhostDvbT::LoadEnded() {
  BYTE from;
  {
    // To be called once neither counts nor pages are awaited, or the waiting load would only be
    // deferred again. The slot is emptied before the load starts; kNoReload (0xFF) fails both
    // tests below and starts nothing.
    std::lock_guard<std::mutex> lock(m_Lock);
    from = m_byReload;
    m_byReload = kNoReload;
  }
  if (from == kReloadCounts)
    AskCounts();
  else if (from <= 2)
    RequestList(from);
}

void CGhostDvbT::AskLcn() { Await(&m_Lcn, 0); }

void CGhostDvbT::WatchAsks() {
  for (Ask* ask : {&m_Counts, &m_Pages, &m_Lcn}) {
    BOOL again = FALSE;
    BYTE group = 0;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      // With three ticks and three repeats, an unanswered question goes out again on ticks 3, 6
      // and 9 and is given up on tick 12. Ticks count only while the module is ready, since
      // OnKeepAlive returns earlier otherwise.
      if (!ask->awaited || ++ask->ticks < kAskTicks) continue;
      ask->ticks = 0;
      if (ask->repeats < kAskRepeats) {
        ask->repeats++;
        again = TRUE;
        group = ask->group;
        if (ask == &m_Pages) m_wNextPage = 1;
      } else {
        ask->awaited = FALSE;
      }
    }
    if (again) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:No answer to 0x%04X, asked again \r\n"), ask->code));
      SendAsk(ask, group);
      continue;
    }
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:No answer to 0x%04X, given up \r\n"), ask->code));
    // A load that is given up still has to start the one waiting behind it; the LCN is not part of
    // a load.
    if (ask != &m_Lcn) LoadEnded();
  }
}

// A page is seven header bytes and then records of 24: type, LCN (2), name (20) and pt. The last
// page of a group leads on to the next group, and the last one of group 2 ends the load.
void CGhostDvbT::OnListPage(const DVBT_REPLY& r) {
  const BYTE* d = r.data;
  if (r.length < 7) return;
  WORD total = static_cast<WORD>(d[0] << 8 | d[1]);
  WORD pages = static_cast<WORD>(d[2] << 8 | d[3]);
  BYTE n = d[4];
  WORD page = static_cast<WORD>(d[5] << 8 | d[6]);
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:TOTAL LIST:[TOTAL_CH:%d][TOTAL_PG:%d][SERVICE:%d][CURRENT_PG:%d] \r\n"), total,
                pages, n, page));
  // Only records the frame holds; pages after the first append.
  BYTE fit = static_cast<BYTE>((r.length - 7) / 24);
  // The count in the page is capped by the frame's size: 255 data bytes hold at most (255 - 7) /
  // 24 = 10 records.
  if (n > fit) n = fit;
  BYTE group;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // A page nobody waits for, or one after a lost page, would be filed
    // under another group or in another page's place: it is dropped, and
    // a list left short is asked again by the keep-alive.
    if (!m_Pages.awaited) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:LIST page %d not asked for, dropped \r\n"), page));
      return;
    }
    // A first page is taken whenever it comes during a load and empties the list below, so a
    // repeated request does not store services twice.
    if (page <= 1) m_wNextPage = page;
    if (page != m_wNextPage) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:LIST page %d where %d was due, dropped \r\n"), page, m_wNextPage));
      return;
    }
    m_wNextPage = static_cast<WORD>(page + 1);
    // Each page taken restarts the wait, so a long group is not asked for again while its pages
    // keep coming; the repeats already used still count.
    m_Pages.ticks = 0;
    group = m_Pages.group;
    DVBT_LIST& list = m_Status.lists[group];
    if (page <= 1) list.stored = 0;
    for (BYTE i = 0; i < n && list.stored < 100; i++) {
      const BYTE* rec = d + 7 + 24 * i;
      DVBT_SERVICE& e = list.entries[list.stored++];
      memset(&e, 0, sizeof(e));
      e.type = rec[0];
      e.lcn = static_cast<WORD>(rec[1] << 8 | rec[2]);
      char name[21] = {};
      memcpy(name, rec + 3, 20);
      for (int k = 0; k < 20 && name[k]; k++) e.name[k] = static_cast<BYTE>(name[k]);
      e.pt = rec[23];
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:LIST:[Type:%d][LCN:0x%x][Pt:0x%x]:%hs \r\n"), e.type, e.lcn, e.pt, name));
    }
    // Until its last page the group stays awaited. After that the next group is marked before the
    // lock is released, so no other load can slip in between.
    if (page < pages) return;
    // The next group within the same load, or the load's end.
    if (group < 2)
      BeginAskLocked(&m_Pages, static_cast<BYTE>(group + 1));
    else
      m_Pages.awaited = FALSE;
  }
  if (group < 2) {
    SendAsk(&m_Pages, static_cast<BYTE>(group + 1));
    return;
  }
  // The LCN is asked for after the lists are filled, because its answer is looked up in them.
  AskLcn();
  SendStatus(CD_DVBT_STATUS);
  LoadEnded();
}

void CGhostDvbT::OnReply(const DVBT_REPLY& r) {
  const BYTE* d = r.data;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bReplySeen = TRUE;
  }
  switch (r.code) {
    case 0x0102:
      OnListPage(r);
      break;
    case 0x0103: {
      BYTE group = d[0];
      if (d[1]) {
        RequestList(group);
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:DVBT_MSG_GetServiceListChanged::0x%x group is changed!\r\n"), group));
      }
      if (group < 2) {
        BYTE next = static_cast<BYTE>(group + 1);
        SendCommand(0x0103, &next, 1);
      }
      break;
    }
    case 0x0106:
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:DVBT_MSG_DoServiceListClear[%d] \r\n"), d[0]));
      break;
    case 0x0107:
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:DVBT_MSG_GetCurrentServiceMode::0x%x \r\n"), Status().group));
      break;
    case 0x0108: {
      BOOL load = FALSE;
      {
        // The counts asked for lead the load on; counts of the module's
        // own start a load as ever, after the one running.
        std::lock_guard<std::mutex> lock(m_Lock);
        for (int g = 0; g < 3; g++) m_Status.lists[g].reported = d[g];
        // Awaited counts alone make LoadRunningLocked true, so they are tested first; otherwise
        // the answer would defer the very load it belongs to.
        if (m_Counts.awaited || !LoadRunningLocked()) {
          m_Counts.awaited = FALSE;
          BeginAskLocked(&m_Pages, 0);
          load = TRUE;
        } else {
          DeferLoadLocked(0);
        }
      }
      if (load) SendAsk(&m_Pages, 0);
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:DVBT_MSG_GetServiceNumberofMode::Tv[%d],Radio[%d],Favrt[%d] \r\n"), d[0],
                    d[1], d[2]));
      break;
    }
    case 0x0208:
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Status.lcn = static_cast<WORD>(d[0] << 8 | d[1]);
        m_Lcn.awaited = FALSE;
      }
      FindIndexFromCurrentLcn();
      SendCommand(0x0107);
      break;
    case 0x0401: {
      BYTE ui = d[0];
      bool ask = false;
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Status.uiState = ui;
        if (ui != m_wLastUi) {
          // An odd state never asks for the counts. From 0x01 to 0x00 asks, from 0x00 to 0x10
          // asks, from 0x01 to 0x10 does not.
          ask = (ui != 0) != ((m_wLastUi & 1) != 0) && !(ui & 1);
          m_wLastUi = ui;
          changed = true;
        }
      }
      if (ask) {
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:DVBT_MSG_GetModuleUIStatus::### Check OnButtonGetServiceListChanged() ### \r\n")));
        AskCounts();
      }
      break;
    }
    case 0x0700:
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Status.ready = d[0];
        m_Status.flags |= 0x02;
      }
      SendStatus(CD_DVBT_SERVICE_STATE);
      break;
    case 0x0701: {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Status.value0701 = static_cast<WORD>(d[0] << 8 | d[1]);
      if (m_Status.value0701 != m_wLast0701) {
        m_wLast0701 = m_Status.value0701;
        changed = true;
      }
      break;
    }
    case 0x0702: {
      char name[21] = {};
      memcpy(name, d, 20);
      char text[64];
      // At most 20 + 1 + 3 + 1 + 3 + 1 + 3 = 32 characters, so text holds it. The record keeps the
      // first 29; the file gets the whole text.
      snprintf(text, sizeof(text), "%s-%d.%d.%d", name, d[20], d[21], d[22]);
      {
        // The record's field holds 29 characters and the terminator.
        std::lock_guard<std::mutex> lock(m_Lock);
        memset(m_Status.version, 0, sizeof(m_Status.version));
        for (int k = 0; k < 29 && text[k]; k++) m_Status.version[k] = static_cast<BYTE>(text[k]);
      }
      CheckVersionFile(text);
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:DVBT_MSG_GetModuleVersion::%hs\r\n"), text));
      break;
    }
    default:
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Unused Protocol:0x%04X\r\n"), r.code));
      break;
  }
  if (changed) SendStatus(CD_DVBT_STATUS);
}

void CGhostDvbT::CheckVersionFile(const char* text) {
  std::vector<BYTE> old;
  if (hu::LoadFileCutSafe(DVBT_VERSION_FILE, &old)) {
    std::string first(old.begin(), old.end());
    if (first.substr(0, first.find('\n')) == text) return;
  }
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Change Version Info:(%hs) \r\n"), text));
  RETAILMSG(1, (TEXT("### ::BACKSTAGE:GHOSTDVBT:Save Version Info: \r\n")));
  if (hu::SaveFileCutSafe(DVBT_VERSION_FILE, text, static_cast<DWORD>(strlen(text))))
    RETAILMSG(1, (TEXT(":OK! \r\n")));
}

void CGhostDvbT::FindIndexFromCurrentLcn() {
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (int g = 0; g < 3 && !found; g++) {
      const DVBT_LIST& list = m_Status.lists[g];
      // reported comes from the counts and stored from the pages, so the smaller one bounds the
      // search while a list is still filling. The first match wins, lowest group first; without a
      // match, index and group keep their values.
      int count = list.reported < list.stored ? list.reported : list.stored;
      for (int i = 0; i < count; i++) {
        if (list.entries[i].lcn != m_Status.lcn) continue;
        m_Status.index = static_cast<WORD>(i);
        m_Status.group = static_cast<BYTE>(g);
        found = true;
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:FindIndexfromCurrentLCD::[Index:%d][CurMod:%d][CurLCN:0x%04X] \r\n"), i, g,
                      m_Status.lcn));
        break;
      }
    }
  }
  if (found)
    SendStatus(CD_DVBT_SERVICE_STATE);
  else
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:FindIndexfromCurrentLCD::## Not Found!! ## \r\n")));
}

// The value packs a step flag (top byte), a group (next byte) and a low word. Without the flag,
// the low word is the index to change to, and the command goes out at once. With it, a low word of
// 0 means one back and anything else one on, and the command waits for the service timer:
// 0x01000001 is one on in group 0.
void CGhostDvbT::ChangeService(DWORD v) {
  BYTE step = static_cast<BYTE>(v >> 24);
  BYTE group = static_cast<BYTE>(v >> 16);
  WORD low = static_cast<WORD>(v);
  if (group > 2) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:OnButtonDoChangeService: group %d refused \r\n"), group));
    return;
  }
  BYTE type = 0;
  WORD lcn = 0;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    DVBT_LIST& list = m_Status.lists[group];
    // The module's count, but no further than the entries stored.
    int count = list.reported < list.stored ? list.reported : list.stored;
    if (count == 0) return;
    WORD index = low;
    if (step) {
      m_Status.index = static_cast<WORD>(low == 0 ? m_Status.index - 1 : m_Status.index + 1);
      index = m_Status.index;
    }
    m_dwPendingChange = static_cast<DWORD>(group) << 16;
    // Stepping back from 0 gives 0xFFFF as a WORD and wraps to the last entry; with 5 entries,
    // stepping on from 4 gives 5 and wraps to 0.
    if (index == 0xFFFF)
      index = static_cast<WORD>(count - 1);
    else if (index >= count)
      index = 0;
    if (step) {
      m_dwPendingChange |= index;
      m_Status.index = index;
    } else {
      type = list.entries[index].type;
      lcn = list.entries[index].lcn;
    }
  }
  if (step) {
    // Setting the same timer again restarts its 500 ms, so a run of quick steps moves the reported
    // index each time but sends one 0x0200, for the last.
    SetTimer(GetSafeHwnd(), TIMER_DVBT_SERVICE, 500, NULL);
    SendStatus(CD_DVBT_STATUS);
    return;
  }
  BYTE data[3] = {type, static_cast<BYTE>(lcn >> 8), static_cast<BYTE>(lcn)};
  SendCommand(0x0200, data, 3);
  AskLcn();
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:OnButtonDoChangeService:(TYPE)0x%x:(CH)0x%04x \r\n"), type, lcn));
}

void CGhostDvbT::OnKeepAlive() {
  if (!m_Link.IsOpen()) return;
  HWND hwnd = GetSafeHwnd();
  DVBT_STATUS s = Status();
  // Until the module is ready, the ticks run a countdown from 3: two send 0x0700, the third only
  // updates an active front end, and the fourth restarts the link, which sets the countdown to 3
  // again.
  if (s.ready == 0) {
    DWORD countdown;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      countdown = m_dwCountdown;
    }
    if (countdown == 0) {
      Restart();
      return;
    }
    if (countdown == 1) {
      if (FindWindow(NULL, DVBT_WND) && FrontEndActive()) {
        {
          std::lock_guard<std::mutex> lock(m_Lock);
          m_Status.flags &= ~0x03;
        }
        SendStatus(CD_DVBT_SERVICE_STATE);
      }
    } else {
      SendCommand(0x0700);
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    m_dwCountdown--;
    return;
  }
  WatchAsks();
  // One phase per tick: the version, the counts, then word to the conductor window and the
  // registry that the module is there, then the steady watch in phase 20. StartLink goes back to
  // 0.
  switch (m_byPhase.load()) {
    case 0:
      SendCommand(0x0702);
      m_byPhase = 1;
      break;
    case 1:
      AskCounts();
      m_byPhase = 10;
      break;
    case 10: {
      BYTE zero = 0;
      SendCommand(0x0607, &zero, 1);
      SendCommand(0x0401);
      SendCommand(0x0701);
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Status.flags = static_cast<BYTE>((m_Status.flags & ~0x02) | 0x01);
        m_bReplySeen = TRUE;
      }
      HWND conductor = FindWindow(CONDUCTOR_WND, NULL);
      if (conductor) SendMessage(conductor, WM_DVBT_MODULE_STATE, 1, 0);
      CMainFrm::WriteRegKey(DVBT_REG_KEY, DVBT_REG_VALUE, 1);
      SendStatus(CD_DVBT_SERVICE_STATE);
      m_byPhase = 20;
      break;
    }
    case 20: {
      bool seen, silentRestart = false, restart = false;
      DWORD misses;
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        seen = m_bReplySeen;
        m_bReplySeen = FALSE;
        if (seen) m_dwMisses = 16;
        misses = m_dwMisses;
      }
      if (seen) {
        SendCommand(s.value0701 == 0 ? 0x0700 : 0x0401);
        if (!s.lists[0].reported && !s.lists[1].reported && !s.lists[2].reported && s.uiState == 0x10) {
          BYTE d[2] = {0x18, 0};
          SendCommand(0x0500, d, 2);
        }
        break;
      }
      // misses is 16 after a reply. Two silent ticks bring it to 14; on the third, a front end
      // that is open but not active has the link restarted. In the other cases the count runs on
      // to 0, at the sixteenth silent tick.
      if (misses < 15 && FindWindow(NULL, DVBT_WND) && !FrontEndActive()) {
        silentRestart = true;
      } else {
        {
          std::lock_guard<std::mutex> lock(m_Lock);
          misses = --m_dwMisses;
        }
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Emergency! - No response from module (%d/%d) \r\n"), misses, 16));
        restart = misses == 0;
      }
      if (silentRestart || restart) Restart();
      break;
    }
  }
  (void)hwnd;
}

// Stopping also kills the service timer, so a step not yet sent is lost, and starting clears the
// record, so the front end is sent empty lists at the end. Unless an active front end is there,
// the conductor window and the registry value are given 0, until phase 10 gives them 1 again.
void CGhostDvbT::Restart() {
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Emergency! - Retry for module connection... \r\n")));
  KillTimer(GetSafeHwnd(), TIMER_DVBT_LINK);
  StopLink();
  Sleep(10);
  StartLink();
  if (!FindWindow(NULL, DVBT_WND) || !FrontEndActive()) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Status.flags &= ~0x01;
    }
    HWND conductor = FindWindow(CONDUCTOR_WND, NULL);
    if (conductor) SendMessage(conductor, WM_DVBT_MODULE_STATE, 0, 0);
    CMainFrm::WriteRegKey(DVBT_REG_KEY, DVBT_REG_VALUE, 0);
  } else {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Status.flags = static_cast<BYTE>((m_Status.flags & ~0x01) | 0x02);
  }
  SendStatus(CD_DVBT_SERVICE_STATE);
}

void CGhostDvbT::OnCopyData(const COPYDATASTRUCT* cds) {
  if (!cds) return;
  // The payload's first four bytes at most, zero-extended.
  DWORD v = 0;
  if (cds->lpData && cds->cbData) memcpy(&v, cds->lpData, cds->cbData < 4 ? cds->cbData : 4);
  switch (cds->dwData) {
    case REQ_DVBT_STATUS:
      SendStatus(CD_DVBT_STATUS);
      break;
    case REQ_DVBT_CHANGE_SERVICE:
      ChangeService(v);
      break;
    case REQ_DVBT_BUTTON_PROCESSOR:
      if (v == 0) {
        SendCommand(0x0106);
        BYTE two = 2;
        SendCommand(0x0001, &two, 1);
      } else if (v == 1) {
        BYTE d[2] = {0, 0};
        SendCommand(0x0400, d, 2);
      } else {
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:OnButtonProcessor:Not supported command![%d] \r\n"), v));
      }
      break;
    case REQ_DVBT_SERVICE_FLAG: {
      DVBT_STATUS s = Status();
      const DVBT_SERVICE& e = s.lists[s.group < 3 ? s.group : 0].entries[s.index < 100 ? s.index : 0];
      BYTE d[3] = {s.group, static_cast<BYTE>(e.lcn >> 8), static_cast<BYTE>(e.lcn)};
      SendCommand(v ? 0x0109 : 0x010A, d, 3);
      break;
    }
    case REQ_DVBT_SET_ACTIVE: {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_dwActive = v;
      break;
    }
    case REQ_DVBT_SCREEN_XY: {
      // The low word of v goes first, each word high byte first: v = 0x00500064 ends the data with
      // 00 64 00 50.
      BYTE d[8] = {0x03, 0x20, 0x01, 0xE0, static_cast<BYTE>(v >> 8), static_cast<BYTE>(v),
                   static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16)};
      SendCommand(0x0800, d, 8);
      break;
    }
    case REQ_DVBT_CMD0500: {
      BYTE d[2] = {static_cast<BYTE>(v), 0};
      SendCommand(0x0500, d, 2);
      break;
    }
  }
}

LRESULT CGhostDvbT::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_dwActive = 0;
        m_wLastUi = 0xFFFF;
      }
      StartLink();
      return 0;
    case WM_DESTROY:
      StopLink();
      PostQuitMessage(0);
      break;
    case WM_COPYDATA:
      OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return 1;
    case WM_KEYUP:
      // Keys act on release, so a key held down steps once. 38 and 40 are VK_UP and VK_DOWN; up
      // steps on and down steps back, both in group 0.
      if (wParam == 38 || wParam == 0xB0)
        ChangeService(0x01000001);
      else if (wParam == 40 || wParam == 0xB1)
        ChangeService(0x01000000);
      return 0;
    case WM_KEYDOWN:
      return 0;
    case WM_TIMER:
      if (wParam == TIMER_DVBT_LINK) {
        OnKeepAlive();
      } else if (wParam == TIMER_DVBT_SERVICE) {
        // Windows timers repeat, so this one is killed on its first tick. The mask then keeps the
        // step byte clear, and ChangeService sends the change instead of starting the timer again.
        KillTimer(hWnd, TIMER_DVBT_SERVICE);
        DWORD pending;
        {
          std::lock_guard<std::mutex> lock(m_Lock);
          pending = m_dwPendingChange;
        }
        ChangeService(pending & 0x00FFFFFF);
      }
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
