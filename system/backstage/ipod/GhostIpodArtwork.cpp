// Album artwork (fetched in pieces, written as a 16-bit bitmap file) and the
// accessory information the iPod asks for.
#include <string.h>

#include "GhostIpod.h"
#include "IpodBitmap.h"
#include "hu/cut_safe_save.h"
#include "buyercode.h"
#include "kvo_messages.h"

// Chooses an artwork format, fetches the current track's pictures from the iPod into a bitmap
// file, and answers its questions about the accessory. Replies drive the fetch: track information
// leads to a request for the picture times, the times start a timer, and the timer asks for a
// picture whose time has come. Packets then collect in m_Image until the expected byte count is
// reached. A format has to be chosen before the picture counts arrive, or no times are asked for.
// The m_byArt counters carry the fetch from one timer tick to the next.
#define IPOD_LOG(...) RETAILMSG(1, (__VA_ARGS__))

namespace {

constexpr UINT kArtworkTickMs = 3000;
// After a request, ticks 1 to 7 are only counted and the eighth starts the retry, so the first
// attempt gets about 8 x 3 s = 24 s.
constexpr BYTE kArtworkWaitTicks = 7;
constexpr DWORD kNameBytes = 62;

WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
DWORD Get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 | p[3];
}
void Put32(std::vector<BYTE>* v, DWORD x) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(static_cast<BYTE>(x >> s));
}

struct ModelRow {
  BYTE model;
  BYTE major, minor, revision;
  BYTE video;
};
// OnAccessoryInfo searches exactly 16 rows, so a change of size needs a change there too. Order
// matters only for a model listed twice: the first row gives the version.
const ModelRow kModels[16] = {
    {0x03, 2, 1, 0, 0}, {0x04, 1, 0, 0, 0}, {0x05, 3, 0, 0, 0}, {0x06, 1, 0, 0, 0},
    {0x07, 1, 1, 0, 0}, {0x0B, 1, 0, 0, 1}, {0x0C, 1, 0, 0, 0}, {0x19, 1, 0, 0, 1},
    {0x10, 1, 0, 0, 0}, {0x11, 1, 1, 0, 0}, {0x13, 1, 0, 0, 1}, {0x14, 1, 0, 0, 1},
    {0x15, 1, 0, 0, 0}, {0x17, 1, 0, 0, 1}, {0x18, 1, 0, 0, 1}, {0x1B, 1, 0, 0, 1},
};

}  // namespace

// The widest format of at most 200 x 200 (the first of equal widths).
void CGhostIpod::OnArtworkFormats(const IPOD_FRAME& f) {
  IPOD_ARTWORK_FORMAT& sel = m_Status.artwork.format;
  // Entries start after the three header bytes and take 7 bytes each. A cut last entry is left
  // out: a length of 16 holds one entry, at 3 to 9.
  for (DWORD at = 3; at + 7 <= f.length; at += 7) {
    const BYTE* e = f.payload + at;
    const WORD w = Get16(e + 3), h = Get16(e + 5);
    // Compares with the width already stored. Offered 100 x 100, 320 x 240 and 200 x 200, it takes
    // the first, refuses the second for its size and ends with the third.
    if (w <= 200 && h <= 200 && w > sel.width) {
      // Clears count and times too, which belonged to the format replaced.
      memset(&sel, 0, sizeof(sel));
      sel.formatId = Get16(e);
      sel.pixelFormat = e[2];
      sel.width = w;
      sel.height = h;
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:EXT_RetArtworkFormats:FID(0x%x) is Selected!! \r\n"), sel.formatId);
    }
  }
}

void CGhostIpod::OnTrackInfo(const IPOD_FRAME& f) {
  if (f.length < 4) return;
  const BYTE type = f.payload[3];
  IPOD_ARTWORK_FORMAT& sel = m_Status.artwork.format;
  if (type == 0) {
    if (f.length < 8) return;
    DWORD caps = Get32(f.payload + 4);
    // Either of the bits 0x80 and 0x100 switches artwork off: 0x184 becomes 0x180 and no type 7
    // request follows, while 0x004 stays as it is.
    if (caps & 0x180) caps &= ~4u;
    m_Status.capabilities = caps;
    if (caps & 4) {
      std::vector<BYTE> d{7};
      Put32(&d, m_Status.trackIndex);
      d.push_back(0);
      d.push_back(0);
      SendExtended(0x000C, d);
    }
    m_Status.artwork.written = 0;
  } else if (type == 7) {
    for (DWORD at = 4; at + 4 <= f.length; at += 4) {
      const WORD id = Get16(f.payload + at), count = Get16(f.payload + at + 2);
      // A width of 0 means that no format has been chosen yet, whatever the id says.
      if (id != sel.formatId || sel.width == 0 || count == 0) continue;
      sel.count = count;
      std::vector<BYTE> d;
      Put32(&d, m_Status.trackIndex);
      d.push_back(static_cast<BYTE>(id >> 8));
      d.push_back(static_cast<BYTE>(id));
      for (BYTE b : {0, 0, 0, 5}) d.push_back(b);
      SendExtended(0x002A, d);
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:### %d Album Artwork is exist!! ### \r\n"), count);
      break;
    }
  }
}

void CGhostIpod::OnArtworkTimes(const IPOD_FRAME& f) {
  IPOD_ARTWORK_FORMAT& sel = m_Status.artwork.format;
  // Four bytes a time after the header, and never more than five: a length of 11 gives 2.
  DWORD n = f.length >= 3 ? (f.length - 3) / 4 : 0;
  if (n > 5) n = 5;
  for (DWORD i = 0; i < n; i++) {
    sel.times[i] = Get32(f.payload + 3 + 4 * i);
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:EXT_RetTrackArtworkTimes(0x%X) \r\n"), sel.times[i]);
  }
  // Keeps the timer from using a time that did not arrive: a count of 3 with 2 times becomes 2.
  if (sel.count > n) sel.count = static_cast<WORD>(n);
  // The fetch begins again at the first picture with one retry. The request itself waits for the
  // first tick.
  SetTimer(GetSafeHwnd(), TIMER_IPOD_ARTWORK, kArtworkTickMs, NULL);
  m_byArtInFlight = 0;
  m_byArtNext = 0;
  m_byArtRetries = 1;
  m_byArtTicks = 0;
}

void CGhostIpod::OnArtworkTimer() {
  if (!(m_Status.flags & IPOD_FLAG_CONNECTED)) return;
  IPOD_ARTWORK_FORMAT& sel = m_Status.artwork.format;
  if (m_byArtInFlight == 0) {
    if (m_byArtNext < sel.count && m_byArtNext < 5) {
      // A picture waits for its place in the track: with times 0 and 60000, the second is asked
      // for once position has reached 60000.
      if (sel.times[m_byArtNext] <= m_Status.position) {
        std::vector<BYTE> d;
        Put32(&d, m_Status.trackIndex);
        d.push_back(static_cast<BYTE>(sel.formatId >> 8));
        d.push_back(static_cast<BYTE>(sel.formatId));
        Put32(&d, sel.times[m_byArtNext]);
        SendExtended(0x0010, d);
        m_bBusy = TRUE;
        m_byArtNext++;
        // From here PlayControl refuses next and previous until this is 0 again.
        m_byArtInFlight++;
        m_byArtTicks = 0;
      }
    } else {
      KillTimer(GetSafeHwnd(), TIMER_IPOD_ARTWORK);
    }
    return;
  }
  if (m_Status.artwork.written) {
    KillTimer(GetSafeHwnd(), TIMER_IPOD_ARTWORK);
    return;
  }
  // Once the retry is used up the counter is 0, and the next tick that finds the request still in
  // flight abandons the fetch.
  if (m_byArtTicks < kArtworkWaitTicks || m_byArtRetries == 0) {
    m_byArtTicks++;
    if (m_byArtRetries == 0) {
      AbandonArtwork();
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:#### Artwork Image acquire Fail!! - Count over ####\r\n"));
    }
    return;
  }
  // Goes back to the first picture; the following tick sends the request through the branch above.
  m_byArtRetries--;
  m_byArtInFlight = 0;
  m_byArtNext = 0;
  m_byArtTicks = 0;
  m_bBusy = FALSE;
  IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:### Retry!! Artwork Image acquire...(%d) ###\r\n"), m_byArtRetries);
}

// A fetch given up or overtaken by the next track lets go of what it holds:
// with a request left in flight, next and previous would stay refused.
void CGhostIpod::AbandonArtwork() {
  // Without a window there is no timer to stop, but the flags are cleared all the same.
  if (GetSafeHwnd()) KillTimer(GetSafeHwnd(), TIMER_IPOD_ARTWORK);
  m_byArtInFlight = 0;
  m_bBusy = FALSE;
}

// Packet 0 carries the image's header and its first pixels, the others
// pixels only; a packet shorter than its header is dropped, and an image
// larger than the buffer is not taken.
void CGhostIpod::OnArtworkData(const IPOD_FRAME& f) {
  // Three header bytes and two for the packet number; with fewer, f.length - from would wrap round
  // further down.
  if (f.length < 5) return;
  const WORD packet = Get16(f.payload + 3);
  if (packet == 0) {
    if (f.length < 22) {
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Artwork packet too short(%d) \r\n"), f.length);
      return;
    }
    m_byImageFormat = f.payload[5];
    m_wImageWidth = Get16(f.payload + 6);
    m_wImageHeight = Get16(f.payload + 8);
    // Two bytes a pixel: 200 x 200 makes 80000.
    m_dwImageExpected = static_cast<DWORD>(m_wImageWidth) * m_wImageHeight * 2;
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Get Artwork Image!!:PixelFormat(0x%X),Size(%dx%d) \r\n"), m_byImageFormat,
             m_wImageWidth, m_wImageHeight);
    m_Image.assign(IPOD_IMAGE_MAX, 0);
    // Packet 0 starts the picture again, so a repeated fetch keeps nothing of the broken one.
    m_dwImageBytes = 0;
    if (m_dwImageExpected == 0 || m_dwImageExpected > IPOD_IMAGE_MAX) {
      // The iPod sends the image it has: asked again, it sends the same.
      // Given up at once, the fetch no longer holds next, previous and the
      // menus for its retry.
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Artwork too large(%dx%d) \r\n"), m_wImageWidth, m_wImageHeight);
      // The zero makes the test below drop this picture's further packets.
      m_dwImageExpected = 0;
      AbandonArtwork();
      return;
    }
  }
  if (m_dwImageExpected == 0 || m_dwImageBytes >= m_dwImageExpected) return;
  const DWORD from = packet == 0 ? 22 : 5;
  DWORD n = f.length - from;
  // The last packet may hold more than is missing: with 79900 of 80000 bytes in, a packet with 500
  // adds 100.
  if (n > m_dwImageExpected - m_dwImageBytes) n = m_dwImageExpected - m_dwImageBytes;
  // Pixels are placed by arrival, not by packet number, so packets have to come in order.
  memcpy(m_Image.data() + m_dwImageBytes, f.payload + from, n);
  m_dwImageBytes += n;
  if (m_dwImageBytes == m_dwImageExpected) WriteArtwork();
}

BOOL CGhostIpod::SaveArtwork(const BYTE* pixels, WORD width, WORD height) {
  const std::vector<BYTE> bitmap = BuildArtworkBitmap(pixels, width, height);
  // The front end reads the file when told: it is never seen half written.
  return hu::SaveFileCutSafe(IPOD_ARTWORK_FILE, bitmap.data(), static_cast<DWORD>(bitmap.size()));
}

void CGhostIpod::WriteArtwork() {
  // After a failure the request stays in flight, which leaves the next move to OnArtworkTimer.
  if (!SaveArtwork(m_Image.data(), m_wImageWidth, m_wImageHeight)) {
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:GetAlbumArtwork:CreateFile Fail!! \r\n"));
    return;
  }
  m_Status.artwork.written = 1;
  m_byArtInFlight = 0;
  m_bBusy = FALSE;
  QueueStatus(CD_IPOD_TRACK_INFO);
  IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:### Artwork Image acquire Done!! ###\r\n"));
}

// An edition's name in UTF-8 through a code page, at most 62 bytes cut at a
// character's start, then a zero byte.
std::vector<BYTE> IpodAccessoryName(UINT codePage, LPCSTR ansi) {
  // Room for 126 characters and the zero. A longer text makes the conversion fail, and the name
  // comes out as a single zero byte.
  WCHAR wide[128] = {};
  int n = MultiByteToWideChar(codePage, 0, ansi, -1, wide, 127);
  char utf8[256] = {};
  int m = n > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, 255, NULL, NULL) : 0;
  DWORD len = m > 0 ? static_cast<DWORD>(strlen(utf8)) : 0;
  if (len > kNameBytes) {
    // Thirty characters of three bytes make 90: bytes 62 and 61 continue a character and 60 starts
    // one, so 20 whole characters stay.
    len = kNameBytes;
    while (len > 0 && (static_cast<BYTE>(utf8[len]) & 0xC0) == 0x80) len--;
  }
  std::vector<BYTE> out(utf8, utf8 + len);
  out.push_back(0);
  return out;
}

std::vector<BYTE> CGhostIpod::AccessoryName(LPCSTR ansi) const {
  // A region out of range uses the code page of region 0.
  return IpodAccessoryName(LCID_CODEPAGES[m_dwRegion < LCID_COUNT ? m_dwRegion : 0], ansi);
}

// The answer is the type asked for, then its data. An unknown type, or a type 2 with fewer than
// seven data bytes, gets no answer.
void CGhostIpod::OnAccessoryInfo(const IPOD_FRAME& f) {
  if (f.length < 3) return;
  const BYTE type = f.payload[2];
  const BYTE* d = f.payload + 3;
  const DWORD n = f.length - 3;
  const DWORD row = m_dwEdition <= BUYERCODE_COUNT ? m_dwEdition : 0;
  std::vector<BYTE> answer{type};
  std::vector<BYTE> data;
  switch (type) {
    case 0:
      data = {0x00, 0x00, 0x02, 0xCF};
      break;
    case 1:
      data = AccessoryName(BUYERCODE_ACCESSORY[row].pszProduct);
      break;
    case 2: {
      if (n < 7) return;
      m_Status.modelId = Get32(d);
      memcpy(m_Status.firmware, d + 4, 3);
      // The video flag needs the upper 16 bits to match, the version only the second byte. For
      // 0x000B1234 both are 0x0B, so the flag is set and the version is 1.0.0.
      const WORD model = static_cast<WORD>(m_Status.modelId >> 16);
      const BYTE second = d[1];
      data.assign(d, d + 4);
      int found = -1;
      for (int i = 0; i < 16; i++) {
        if (kModels[i].model == model && kModels[i].video) m_Status.flags |= IPOD_FLAG_VIDEO;
        if (kModels[i].model == second && found < 0) found = i;
      }
      // A model the table does not know is told its own firmware.
      BYTE version[3] = {d[4], d[5], d[6]};
      if (found >= 0) {
        version[0] = kModels[found].major;
        version[1] = kModels[found].minor;
        version[2] = kModels[found].revision;
      }
      data.insert(data.end(), version, version + 3);
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Ipod_Accessory_FirmVersion(Model_ID:0x%X, Version:%d.%d.%d) \r\n"),
               m_Status.modelId, d[4], d[5], d[6]);
      IPOD_LOG(TEXT("    <== Find ModelID(%d) Version(%d.%d.%d) \r\n"), found, version[0], version[1], version[2]);
      break;
    }
    case 3: {
      // A request without data counts as lingo 0xFF. Lingo 2 is answered with 3, 2, 0xFF, 0xFF.
      const BYTE lingo = n >= 1 ? d[0] : 0xFF;
      if (lingo == 0) {
        data = {0, 1, 0};
      } else if (lingo == 4) {
        data = {4, 1, 11};
      } else {
        data = {lingo, 0xFF, 0xFF};
      }
      break;
    }
    case 6:
      data = AccessoryName(BUYERCODE_ACCESSORY[row].pszMaker);
      break;
    case 7:
      data = AccessoryName(BUYERCODE_ACCESSORY[row].pszModel);
      break;
    case 9:
      data = {1, 0};
      break;
    default:
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:ResProcessCmdGeneral():GEN_GetAccessoryInfo:Please Send Me(0x%x)!!! \r\n"),
               type);
      return;
  }
  answer.insert(answer.end(), data.begin(), data.end());
  SendGeneral(0x28, answer);
}
