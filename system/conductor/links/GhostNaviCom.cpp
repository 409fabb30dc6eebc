/*
 * Follows a GPS receiver on a serial line and passes each change of fix or position on to the
 * tracking program. A timer started with the window opens the port; from then on the serial reader
 * thread calls Extract, which cuts sentences out of the ring, has ParseSentence update m_Position
 * and calls SendGpsPosition when something changed. m_Lock guards m_Position, which the reader
 * thread shares with callers of Position and SetPosition. Destroying the window closes the port.
 */
#include "GhostNaviCom.h"

#include <string.h>

#include "ConductorDef.h"
#include "MainFrm.h"
#include "buyercode.h"
#include "kvo_messages.h"

CGhostNaviCom::CGhostNaviCom() : m_Position(), m_Reader() {
  m_Reader.ring = &m_Ring;
  m_Reader.extract = Extract;
  m_Reader.link = this;
  m_Reader.name = "ThreadWatchCommGPS";
}

LRESULT CGhostNaviCom::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      SetTimer(hWnd, TIMER_GPS_OPEN, 2000, NULL);
      return 0;
    case WM_TIMER:
      if (wParam == TIMER_GPS_OPEN) {
        // The timer must fire once only: a second OpenPort would close the port again, as
        // CSerialPort::Open does when it is already open.
        KillTimer(hWnd, TIMER_GPS_OPEN);
        if (g_MainFrm.PartnerApp() == PARTNER_APP_FENWATCH && !g_MainFrm.m_bRunning[SRC_NAVI]) OpenPort();
        return 0;
      }
      break;
    case WM_DESTROY:
      KillTimer(hWnd, TIMER_GPS_OPEN);
      ClosePort();
      break;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

int CGhostNaviCom::OpenPort() {
  if (m_Port.Open(GPS_PORT, GPS_BAUD, &m_Reader)) RETAILMSG(1, (TEXT("GPS COM PORT CONNECT OK!!\n")));
  return 1;
}

int CGhostNaviCom::ClosePort() {
  m_Port.Close();
  RETAILMSG(1, (TEXT("GPS COM PORT CLOSE !!\n")));
  return 1;
}

GPS_POSITION CGhostNaviCom::Position() const {
  std::lock_guard<std::mutex> g(m_Lock);
  return m_Position;
}

void CGhostNaviCom::SetPosition(const GPS_POSITION& p) {
  std::lock_guard<std::mutex> g(m_Lock);
  m_Position = p;
}

void CGhostNaviCom::SendGpsPosition() {
  HWND w = FindWindow(NULL, FENWATCH_WND);
  if (!w) return;
  // Sends a copy, so the lock is not held while SendMessageW waits for the other program to handle
  // it.
  GPS_POSITION p = Position();
  COPYDATASTRUCT cds = {CD_GPS_POSITION, sizeof(p), &p};
  SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds));
}

void CGhostNaviCom::Extract(RECEIVE_RING* ring, void* link) {
  CGhostNaviCom* self = static_cast<CGhostNaviCom*>(link);
  for (;;) {
    while (ring->Waiting() && ring->At(0) != '$') ring->Consume(1);
    DWORD waiting = ring->Waiting();
    if (!waiting) return;
    char sentence[GPS_SENTENCE_MAX];
    DWORD n = 0;
    BOOL whole = FALSE, cut = FALSE;
    for (DWORD i = 0; i < waiting; i++) {
      if (n == GPS_SENTENCE_MAX) break;
      // A sentence never holds a '$': one here begins the next sentence,
      // and the one before it was cut short.
      if (i > 0 && ring->At(i) == '$') {
        cut = TRUE;
        break;
      }
      sentence[n++] = static_cast<char>(ring->At(i));
      if (n >= 2 && sentence[n - 2] == '\r' && sentence[n - 1] == '\n') {
        whole = TRUE;
        break;
      }
    }
    if (cut) {
      ring->Consume(n);
      continue;
    }
    if (!whole) {
      // Nothing is consumed here, so the next call scans again from the same '$'.
      if (n < GPS_SENTENCE_MAX) return;  // the rest is on its way
      // No receiver sends this much without a line end: drop the run and
      // read on from the next '$'.
      RETAILMSG(1, (TEXT("::CONDUCTOR:GPS: %d bytes without a line end dropped \r\n"), GPS_SENTENCE_MAX));
      ring->Consume(1);
      continue;
    }
    ring->Consume(n);
    if (self->ParseSentence(sentence, n)) self->SendGpsPosition();
  }
}

// Gathers the digits into one number without the point, then turns minutes into parts of a degree.
// With four decimals, 3723.2475 gives 37232475, and 37 * 100000 + 232475 / 6 = 3738745, that is
// 37.38745 degrees; S or W makes it negative.
LONG CGhostNaviCom::ConvertCoordinate(const char* f, DWORD available) {
  DWORD limit = available < 15 ? available : 15;
  DWORD i = 0;
  if (i < limit && f[i] == '-') i++;
  long long v = 0;
  int decimals = 0;
  BOOL point = FALSE, negative = FALSE;
  for (; i < limit; i++) {
    char c = f[i];
    if (c >= '0' && c <= '9') {
      if (v < 100000000000LL) v = v * 10 + (c - '0');
      if (point) decimals++;
    } else if (c == '.' && !point) {
      point = TRUE;
    } else if (c == ',' && point && decimals >= 4) {
      if (i + 1 < available && (f[i + 1] == 'S' || f[i + 1] == 'W')) negative = TRUE;
      break;
    } else {
      break;
    }
  }
  long long r = (v / 1000000) * 100000 + (v % 1000000) / 6;
  if (r > 0x7FFFFFFF) r = 0x7FFFFFFF;
  return static_cast<LONG>(negative ? -r : r);
}

BOOL CGhostNaviCom::ParseSentence(const char* s, DWORD n) {
  // Released on return, before Extract calls SendGpsPosition: that locks the same non-recursive
  // mutex through Position.
  std::lock_guard<std::mutex> g(m_Lock);
  if (n > 10 && memcmp(s, "$GPGSA,", 7) == 0) {
    char mode = s[9];
    if (mode < '1' || mode > '3') return FALSE;
    DWORD fix = static_cast<DWORD>(mode - '1');
    if (fix == m_Position.fix) return FALSE;
    m_Position.fix = fix;
    return TRUE;
  }
  // Fields are taken at fixed columns: after a time written hhmmss.sss the status is at 18, the
  // latitude at 20 and the longitude at 32. Without status 'A' the last position stays.
  if (n > 33 && memcmp(s, "$GPRMC,", 7) == 0 && s[18] == 'A') {
    LONG lat = ConvertCoordinate(s + 20, n - 20);
    LONG lon = ConvertCoordinate(s + 32, n - 32);
    if (lat == m_Position.latitude && lon == m_Position.longitude) return FALSE;
    m_Position.latitude = lat;
    m_Position.longitude = lon;
    return TRUE;
  }
  return FALSE;
}
