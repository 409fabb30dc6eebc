// Playback and the replies of the Extended Interface lingo.
#include <string.h>

#include "GhostIpod.h"
#include "ModuleText.h"
#include "kvo_messages.h"

// Sends playback commands and turns the iPod's extended replies into m_Status, messages to the
// front end and further requests. OnExtended chooses by command number: artwork replies go to the
// artwork methods, and those the list thread waits for are stored before WakeList. A play status
// with a new length asks for the track index, whose reply asks in turn for capabilities, title,
// artist and album. PlayControl sets m_bTrackChange, and track information or a nonzero position
// clears it.
#define IPOD_LOG(...) RETAILMSG(1, (__VA_ARGS__))

namespace {

DWORD Get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 | p[3];
}

std::vector<BYTE> Be32(DWORD v) {
  return {static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
}

}  // namespace

void CGhostIpod::PlayControl(BYTE code) {
  if (code == 3 || code == 4) {
    // Codes 3 and 4 are refused, with nothing sent, while an earlier change or an artwork request
    // is open. Other codes pass.
    if (m_bTrackChange || m_byArtInFlight) return;
    m_bTrackChange = TRUE;
  }
  if (GetSafeHwnd()) SetTimer(GetSafeHwnd(), TIMER_IPOD_INIT, code == 5 || code == 6 ? 50 : 1000, NULL);
  m_byHoldOff = 2;
  SendExtended(0x0029, {code});
}

// Texts from the iPod: UTF-8 up to the first zero byte or the frame's end
// (a frame cut to the payload buffer may end inside a character), cut to
// the field.
void CGhostIpod::DecodeText(const BYTE* data, DWORD length, WCHAR* out, DWORD outChars) {
  DWORD n = 0;
  while (n < length && data[n]) n++;
  Utf8ToWide(data, n, out, outChars);
}

// f.length must be at least 3, or n wraps to a huge value and the length tests below let short
// frames through.
void CGhostIpod::OnExtended(const IPOD_FRAME& f) {
  const WORD command = static_cast<WORD>(f.payload[1] << 8 | f.payload[2]);
  const BYTE* d = f.payload + 3;
  const DWORD n = f.length - 3;
  switch (command) {
    case 0x0001:
      if (n < 3) break;
      // Only the awaited command's: a late ACK of another must not pass.
      if (m_Ack.waiting && m_Ack.command == (d[1] << 8 | d[2])) m_Ack.result = d[0];
      if (d[0] != 0)
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:ResProcessCmdGeneral():EXT_ACK:ERROR!:Result(0x%x),ID(0x%x) \r\n"), d[0],
                 d[1] << 8 | d[2]);
      // Errors wake the list thread too, since Recover handles them there.
      WakeList();
      break;
    case 0x0003:
      break;
    case 0x000D:
      OnTrackInfo(f);
      m_bTrackChange = FALSE;
      // Ends the fetch of the track before. The request OnTrackInfo has just sent is not touched:
      // its timer starts later, in OnArtworkTimes.
      AbandonArtwork();
      break;
    case 0x000F:
      OnArtworkFormats(f);
      break;
    case 0x0011:
      OnArtworkData(f);
      break;
    case 0x002B:
      OnArtworkTimes(f);
      break;
    case 0x0015: {
      WCHAR name[258];
      DecodeText(d, n, name, 258);
      // "iPod - " and the name, cut to the status text's 259 characters.
      memset(m_Status.name, 0, sizeof(m_Status.name));
      for (int i = 0; i < 257 && name[i]; i++) m_Status.name[i] = name[i];
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:IPOD NAME(%s) \r\n"), m_Status.name);
      break;
    }
    case 0x0019:
      if (n < 4) break;
      m_Status.items = Get32(d);
      // Rounds up: 13 items make 3 pages.
      m_Status.pages = (m_Status.items + 5) / 6;
      WakeList();
      break;
    case 0x001B: {
      if (n < 4) break;
      const DWORD index = Get32(d);
      if (index < m_Status.first || index > m_Status.first + m_dwPageSize)
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:EXT_ReturnCategorizedDatabaseRecord(%d~%d) Fail!!(%d) \r\n"),
                 m_Status.first, m_Status.first + m_dwPageSize, index);
      if (m_Names.size() < 6) {
        WCHAR name[260];
        DecodeText(d + 4, n - 4, name, 260);
        m_Names.emplace_back(name);
      }
      // Step 3 of CategoryList compares this with first to see whether the page is complete.
      m_Status.next = index + 1;
      WakeList();
      break;
    }
    case 0x001D:
      if (n >= 9) OnPlayStatus(Get32(d), Get32(d + 4), d[8]);
      break;
    case 0x001F: {
      if (n < 4) break;
      const DWORD track = Get32(d);
      m_Status.trackIndex = track;
      // Type 0, the index and two zero bytes; OnTrackInfo takes the reply and begins the artwork.
      std::vector<BYTE> info{0};
      std::vector<BYTE> index = Be32(track);
      info.insert(info.end(), index.begin(), index.end());
      info.push_back(0);
      info.push_back(0);
      SendExtended(0x000C, info);
      SendExtended(0x0020, index);
      SendExtended(0x0022, index);
      SendExtended(0x0024, index);
      break;
    }
    case 0x0021:
      DecodeText(d, n, m_Status.title, 260);
      break;
    case 0x0023:
      DecodeText(d, n, m_Status.artist, 260);
      break;
    case 0x0025:
      DecodeText(d, n, m_Status.album, 260);
      // Title and artist are stored without a message; the album, asked for last, announces the
      // three together.
      QueueStatus(CD_IPOD_TRACK_INFO);
      break;
    case 0x0027:
      if (n < 5) break;
      if (d[0] == 1) {
        m_Status.notifyTrack = Get32(d + 1);
      } else if (d[0] == 5) {
        m_Status.notifyType5 = Get32(d + 1);
      } else if (d[0] != 4) {
        IPOD_LOG(TEXT("\r\n::BACKSTAGE:GHOSTIPOD:ResProcessCmdExtended():EXT_PlayStatusChangeNotification:Not Used ")
                     TEXT("Message(0x%x) \r\n"),
                 d[0]);
      }
      break;
    case 0x002D:
      if (n < 1) break;
      m_Status.shuffle = d[0];
      // Mode 2 is changed to 1 and the setting asked for again, so shuffle then follows the iPod's
      // own reply.
      if (d[0] == 2) {
        SendExtended(0x002E, {1, 1});
        SendExtended(0x002C);
      }
      QueueStatus(CD_IPOD_PLAY_STATE);
      break;
    case 0x0030:
      if (n < 1) break;
      m_Status.repeat = d[0];
      // Repeat 0 is changed to 2 in the same way.
      if (d[0] == 0) {
        SendExtended(0x0031, {2, 1});
        SendExtended(0x002F);
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:EXT_ReturnRepeat(%d) ==> (%d) \r\n"), 0, 2);
      }
      QueueStatus(CD_IPOD_PLAY_STATE);
      break;
    default:
      IPOD_LOG(TEXT("\r\n::BACKSTAGE:GHOSTIPOD:ResProcessCmdExtended():Not Used Message(0x%x) \r\n"), command);
      break;
  }
}

void CGhostIpod::OnPlayStatus(DWORD length, DWORD position, BYTE state) {
  // States other than 1 and 2 clear times and texts, so nothing of the last track stays in the
  // status.
  if (state == 1 || state == 2) {
    m_Status.length = length;
    m_Status.position = position;
  } else {
    m_Status.length = m_Status.position = 0;
    memset(m_Status.title, 0, sizeof(m_Status.title));
    memset(m_Status.artist, 0, sizeof(m_Status.artist));
    memset(m_Status.album, 0, sizeof(m_Status.album));
  }
  m_Status.playState = state;
  if (state != m_byLastState) {
    // Coming from 0xFF or 0, the track is not known yet and has to be asked for. A change between
    // 1 and 2 does not ask.
    if ((state == 1 || state == 2) && (m_byLastState == 0xFF || m_byLastState == 0)) SendExtended(0x001E);
    QueueConductor(Outgoing::CONDUCTOR_SEND, state == 1 ? 0 : 1);
    m_byLastState = state;
  }
  // A new length is taken as the sign of another track.
  if (length != m_dwLastLength) {
    SendExtended(0x001E);
    m_dwLastLength = length;
  }
  // The track has begun to move, so PlayControl may accept next and previous again.
  if (position) m_bTrackChange = FALSE;
  QueueStatus(CD_IPOD_PLAY_STATE);
}
