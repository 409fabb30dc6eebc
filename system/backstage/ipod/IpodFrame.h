// The iPod's frame, both ways: 0x55, LEN, lingo, command (two bytes in the
// Extended Interface lingo 4), data, checksum; the iPod may also send the
// long form 0x55, 0x00, LEN high, LEN low, ... LEN counts the bytes from the
// lingo to the end of the data; the checksum makes every byte after 0x55,
// itself included, sum to 0.
#pragma once

#include <windows.h>

#include <vector>

#include "ReceiveBuffer.h"

#define IPOD_SOF 0x55
#define IPOD_LINGO_GENERAL 0x00
#define IPOD_LINGO_EXTENDED 0x04
#define IPOD_MAX_PAYLOAD 260  // lingo, command and data kept of one received frame

// A whole frame of `lingo` and `command` with its data (short form; at most
// 255 bytes of lingo, command and data).
std::vector<BYTE> BuildIpodFrame(BYTE lingo, WORD command, const BYTE* data, DWORD length);
inline std::vector<BYTE> BuildIpodFrame(BYTE lingo, WORD command, const std::vector<BYTE>& data) {
  return BuildIpodFrame(lingo, command, data.data(), static_cast<DWORD>(data.size()));
}
// The checksum of LEN byte(s) and payload.
BYTE IpodChecksum(const BYTE* lenAndPayload, DWORD length);

struct IPOD_FRAME {
  DWORD length;                     // LEN, at most IPOD_MAX_PAYLOAD
  BYTE payload[IPOD_MAX_PAYLOAD];   // lingo, command, data; zero beyond LEN
};

enum IpodExtract {
  IPOD_NEED_MORE,   // no whole frame buffered
  IPOD_FRAME_OK,    // *frame holds the next frame
  IPOD_BAD_SUM,     // a short frame's checksum failed: the buffer was discarded
  IPOD_BAD_SUM_LONG,  // the same in the long form (not counted towards recovery)
  IPOD_BAD_START,   // bytes before the next 0x55 were dropped
  IPOD_TOO_LONG,    // a length no receive buffer holds: its 0x55 was dropped
};

// The receive side: one frame per call of Next, as the reader thread takes
// them; a frame longer than the payload buffer is cut to it. A bad checksum
// is logged and discards what was buffered; bytes that cannot start a frame
// are logged and dropped alone.
class CIpodReceiveBuffer : public CReceiveBuffer {
 public:
  CIpodReceiveBuffer() : CReceiveBuffer(TEXT("::BACKSTAGE:GHOSTIPOD:")) {}
  IpodExtract Next(IPOD_FRAME* frame);
};
