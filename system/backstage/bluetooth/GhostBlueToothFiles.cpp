// The Bluetooth window's lists and files: reloads, the phonebook transfer,
// the caller lookup, the pairing file and the version file.
#include <string.h>

#include "BackstageDef.h"
#include "GhostBlueTooth.h"
#include "buyercode.h"
#include "common.h"
#include "kvo_messages.h"
#include "sysapi.h"

namespace {

// Widens each byte to one UTF-16 unit without the code page, and stops at the first zero byte even
// when n is larger.
std::u16string FromAscii(const BYTE* p, int n) {
  std::u16string s;
  for (int i = 0; i < n && p[i]; i++) s.push_back(p[i]);
  return s;
}

// The whole field is cleared first, so no tail of a longer old text stays behind. chars counts the
// terminator and must not be 0: a field of 20 takes at most 19 characters.
void CopyField(WCHAR* field, size_t chars, const std::u16string& text) {
  memset(field, 0, chars * sizeof(WCHAR));
  size_t n = text.size() < chars - 1 ? text.size() : chars - 1;
  memcpy(field, text.data(), n * sizeof(WCHAR));
}

}  // namespace

UINT CGhostBlueTooth::CodePage() const { return LCID_CODEPAGES[m_dwRegion < LCID_COUNT ? m_dwRegion : 0]; }

// The copy is made under the lock, so the caller can walk it while the reader thread edits the
// list. The mask keeps any index within 0 to 3.
LINE_LIST CGhostBlueTooth::List(int which) const {
  std::lock_guard<std::mutex> lock(m_ListLock);
  return m_Lists[which & 3];
}

LINE_LIST CGhostBlueTooth::PairInfo() const {
  std::lock_guard<std::mutex> lock(m_ListLock);
  return m_PairInfo;
}

// The two locks are taken one after the other, never nested. The paths go into the status record
// first, because the transfer's save and DeletePhoneLists go by them later.
void CGhostBlueTooth::ReloadPhonebooks() {
  // Parents come first: CreateDirectory makes only the last folder of a path.
  for (LPCWSTR folder : {TEXT("\\NAND Flash\\App"), TEXT("\\NAND Flash\\App\\appls"),
                         TEXT("\\NAND Flash\\App\\appls\\UserPB")})
    if (!IsExistDir(folder)) CreateDirectory(folder, NULL);
  BT_STATUS s = Status();
  const BYTE* own = s.linkState == 5 ? s.phoneAddress : NULL;
  std::u16string paths[4];
  for (int i = 0; i < 4; i++) paths[i] = ListPath(i, own);
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    for (int i = 0; i < 4; i++) CopyField(m_Status.listPath[i], 260, paths[i]);
  }
  std::lock_guard<std::mutex> lock(m_ListLock);
  for (int i : {BT_LIST_PHONEBOOK, BT_LIST_DIALLED, BT_LIST_RECEIVED, BT_LIST_MISSED}) {
    BOOL converted = FALSE;
    int records = LoadListFile(paths[i].c_str(), CodePage(), &m_Lists[i], &converted);
    if (records < 0 || converted) SaveListFile(paths[i].c_str(), m_Lists[i]);
    // This count numbers the next downloaded record: after 12 loaded records the next one gets 12.
    m_nRecords[i] = records < 0 ? 0 : records;
  }
}

void CGhostBlueTooth::NotifyPhonebookChanged() {
  HWND front = FindWindow(BLUETOOTH_WND, NULL);
  // SendMessage returns only when the window has handled the message, so call this with neither
  // lock held.
  if (front) SendMessage(front, WM_BT_PHONEBOOK_CHANGED, 0, 0);
}

// The slot indexes pairedSlots unchecked, so the caller must pass a valid one. Lists in memory are
// dropped only where the deleted path is the one now loaded; another phone's lists stay.
void CGhostBlueTooth::DeletePhoneLists(int slot) {
  BT_STATUS s = Status();
  BOOL forgot = FALSE;
  for (int i = 0; i < 4; i++) {
    const std::u16string path = ListPath(i, s.pairedSlots[slot]);
    DeleteFile(path.c_str());
    if (path == std::u16string(s.listPath[i])) {
      ForgetList(i);
      forgot = TRUE;
    }
  }
  // The front end shows the lists it read: they are gone.
  if (forgot) NotifyPhonebookChanged();
}

// A list whose file is deleted is gone in memory too: a caller would be
// named from it, and the next download would write it back.
void CGhostBlueTooth::ForgetList(int which) {
  std::lock_guard<std::mutex> lock(m_ListLock);
  m_Lists[which & 3].clear();
  m_nRecords[which & 3] = 0;
}

void CGhostBlueTooth::LookupCaller(const std::u16string& number) {
  CALLER_MATCH m;
  {
    std::lock_guard<std::mutex> lock(m_ListLock);
    m = FindCaller(m_Lists[BT_LIST_PHONEBOOK], number);
  }
  std::lock_guard<std::mutex> lock(m_StatusLock);
  // Cleared before the match is tested, so an unknown number does not keep the last caller's name.
  m_Status.callerKind = 0;
  memset(m_Status.callerFound, 0, sizeof(m_Status.callerFound));
  memset(m_Status.callerName, 0, sizeof(m_Status.callerName));
  if (!m.kind) return;
  m_Status.callerKind = m.kind;
  CopyField(m_Status.callerFound, 20, number);
  CopyField(m_Status.callerName, 20, m.name);
}

void CGhostBlueTooth::UpdatePairName(int slot, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(m_ListLock);
  if (m_PairInfo.size() < BT_PAIR_LINES || slot < 0 || slot > 5) return;
  std::u16string& line = m_PairInfo[3 + 2 * slot];
  const std::u16string text = ListLineText(name);
  if (line == text) return;
  line = text;
  SavePairInfo(m_PairInfo);
}

// Steps move the state from 1 (started) through 2 (record opened), 3 (name), 4 (number) and 5
// (record closed) to 6 (done). Name and number steps outside their states return FALSE and change
// nothing. The work is done on a status copy, and only the transfer fields are written back.
BOOL CGhostBlueTooth::OnTransferEvent(BYTE code, const BYTE* p, BYTE len) {
  int which = m_nListSelector.load() & 3;
  BT_STATUS s = Status();
  BYTE state = s.transferState;
  std::u16string shown;  // text for offset 2534, when a step sets it
  BYTE kind = 0;
  bool changed = true;
  bool setText = false;
  {
    std::lock_guard<std::mutex> lock(m_ListLock);
    LINE_LIST& list = m_Lists[which];
    switch (code) {
      case 0x38:
        if (p[0] == 1) {
          state = 1;
          s.transferRecords = 0;
        } else {
          // States 2 to 4 mean the head record was never closed by 0x3E, so the half-filled record
          // is dropped before saving.
          if ((state == 2 || state == 3 || state == 4) && list.size() >= BT_RECORD_LINES) DropHeadRecord(&list);
          // Without a closed record the file is left as it was.
          if (s.transferRecords) SaveListFile(s.listPath[which], list);
          state = 6;
          s.transferRecords = 0;
        }
        break;
      case 0x3B:
        m_NameBytes.clear();
        m_byKindsSeen = 0;
        AddEmptyRecord(&list);
        state = 2;
        break;
      case 0x3C: {
        if (state != 2 && state != 4) return FALSE;
        // p[0] tells whether this is the last part, so text starts at p[1]. Parts are gathered as
        // bytes and decoded together, since a multi-byte character may be split between frames.
        for (int i = 1; i < len && m_NameBytes.size() < 260; i++)
          if (p[i]) m_NameBytes.push_back(static_cast<char>(p[i]));
        if (!p[0]) {
          changed = false;
          break;
        }
        shown = DecodeBtName(reinterpret_cast<const BYTE*>(m_NameBytes.data()), static_cast<int>(m_NameBytes.size()),
                             CodePage());
        setText = true;
        FillHeadRecord(&list, u"NAME-NONE", shown);
        char number[16];
        snprintf(number, sizeof(number), "%d", m_nRecords[which]++);
        FillHeadRecord(&list, u"PBN-NONE", std::u16string(number, number + strlen(number)));
        state = 3;
        break;
      }
      case 0x3D: {
        if (state != 2 && state != 3 && state != 4) return FALSE;
        static const char16_t* const kNone[] = {nullptr, u"MOBILE-NONE", u"OFFICE-NONE", u"HOME-NONE", u"UNKNOWN-NONE"};
        kind = p[0];
        if (kind < 1 || kind > 4) return FALSE;
        shown = FromAscii(p + 1, len > 0 ? len - 1 : 0);
        setText = true;
        // Only the first number of a kind enters the record: kind 2 sets bit 0x04, and a second
        // one is shown in the status but not stored.
        if (!(m_byKindsSeen & (1 << kind))) FillHeadRecord(&list, kNone[kind], shown);
        m_byKindsSeen |= static_cast<BYTE>(1 << kind);
        state = 4;
        break;
      }
      case 0x3E:
        list.insert(list.begin(), u" ");
        s.transferRecords++;
        state = 5;
        break;
    }
  }
  std::lock_guard<std::mutex> lock(m_StatusLock);
  if (code == 0x38) {
    if (p[0] == 1)
      m_Status.flags |= 0x02;
    else
      m_Status.flags &= ~0x02;
  }
  m_Status.transferState = state;
  // Written back by field, so changes other threads made to the record since the copy survive.
  m_Status.transferRecords = s.transferRecords;
  if (setText) CopyField(m_Status.transferText, 260, shown);
  if (kind) m_Status.transferKind = kind;
  return changed;
}
