#include "IpodFrame.h"

#include <string.h>

BYTE IpodChecksum(const BYTE* p, DWORD length) {
  BYTE sum = 0;
  for (DWORD i = 0; i < length; i++) sum = static_cast<BYTE>(sum + p[i]);
  return static_cast<BYTE>(0x100 - sum);
}

std::vector<BYTE> BuildIpodFrame(BYTE lingo, WORD command, const BYTE* data, DWORD length) {
  std::vector<BYTE> f;
  f.reserve(length + 6);
  f.push_back(IPOD_SOF);
  f.push_back(0);
  f.push_back(lingo);
  if (lingo == IPOD_LINGO_EXTENDED) f.push_back(static_cast<BYTE>(command >> 8));
  f.push_back(static_cast<BYTE>(command));
  if (data) f.insert(f.end(), data, data + length);
  f[1] = static_cast<BYTE>(f.size() - 2);
  f.push_back(IpodChecksum(f.data() + 1, static_cast<DWORD>(f.size() - 1)));
  return f;
}

IpodExtract CIpodReceiveBuffer::Next(IPOD_FRAME* frame) {
  if (!Pending()) return IPOD_NEED_MORE;
  if (Head()[0] != IPOD_SOF) {
    // Bytes that cannot start a frame go up to the next start byte: taken
    // as a frame's length, a stray byte would hold every reply behind it.
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTIPOD:Check Fail!!-MSG_START_BYTE(0x%x) \n"), Head()[0]));
    while (Pending() && Head()[0] != IPOD_SOF) Consume(1);
    return IPOD_BAD_START;
  }
  const DWORD have = Pending();
  const BYTE* p = Head();
  if (have < 2) return IPOD_NEED_MORE;
  const bool isLong = p[1] == 0;
  if (isLong && have < 4) return IPOD_NEED_MORE;
  const DWORD len = isLong ? (static_cast<DWORD>(p[2]) << 8 | p[3]) : p[1];
  const DWORD header = isLong ? 4 : 2;
  const DWORD size = len + header + 1;
  if (size > kSize) {
    // No receive buffer holds it: this start byte cannot be a frame's.
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTIPOD:Frame too long!!(%u) \r\n"), len));
    Consume(1);
    return IPOD_TOO_LONG;
  }
  if (have < size) return IPOD_NEED_MORE;
  BYTE sum = 0;
  for (DWORD i = 1; i < size; i++) sum = static_cast<BYTE>(sum + p[i]);
  if (sum != 0) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTIPOD:Check Fail!!-rCheckSum(0x%x) \r\n"), sum));
    Reset();
    return isLong ? IPOD_BAD_SUM_LONG : IPOD_BAD_SUM;
  }
  // A longer frame (a long title) is cut to the payload buffer; the frames
  // behind it stay.
  const DWORD keep = len < IPOD_MAX_PAYLOAD ? len : IPOD_MAX_PAYLOAD;
  if (keep < len) RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTIPOD:Frame cut to %u of %u bytes \r\n"), keep, len));
  memset(frame->payload, 0, sizeof(frame->payload));
  memcpy(frame->payload, p + header, keep);
  frame->length = keep;
  Consume(size);
  return IPOD_FRAME_OK;
}
