/*
 * Builds the frames sent to the micom's boot loader and checks those it sends back, working on
 * buffers alone. McuSum closes the frames that are built, and WholeFrame applies it again to an
 * answer before AcceptedAnswer or ParseSignature looks inside. Those two are used in turn: the
 * length from the first is where the signature frame starts.
 */
#include "mcu_frames.h"

#include <string.h>

BYTE McuSum(const BYTE* bytes, int count) {
  BYTE sum = 0;
  for (int i = 0; i < count; i++) sum = static_cast<BYTE>(sum + bytes[i]);
  // A reset command sums LEN 1 and command 0 to 1 and sends 0xFF; a sum of 0 gives 0x100, which is
  // cut to 0.
  return static_cast<BYTE>(0x100 - sum);
}

int BuildCommandFrame(BYTE command, const BYTE* data, int count, BYTE* out) {
  out[0] = MCU_SOH;
  out[1] = static_cast<BYTE>(count + 1);
  out[2] = command;
  if (count > 0) memcpy(out + 3, data, static_cast<size_t>(count));
  out[3 + count] = McuSum(out + 1, count + 2);
  out[4 + count] = MCU_ETX;
  return count + 5;
}

int BuildRangeFrame(BYTE command, DWORD lastAddress, BYTE* out) {
  const BYTE range[6] = {0,
                         0,
                         0,
                         static_cast<BYTE>(lastAddress >> 16),
                         static_cast<BYTE>(lastAddress >> 8),
                         static_cast<BYTE>(lastAddress)};
  return BuildCommandFrame(command, range, 6, out);
}

int BuildDataFrame(const BYTE* data, int count, BOOL last, BYTE* out) {
  out[0] = MCU_STX;
  out[1] = static_cast<BYTE>(count);  // 256 travels as 0
  memcpy(out + 2, data, static_cast<size_t>(count));
  out[2 + count] = McuSum(out + 1, count + 1);
  out[3 + count] = last ? MCU_ETX : MCU_ETB;
  return count + 4;
}

namespace {

// A whole STX frame with a right sum at the start of `buf`: its data length
// (LEN 0 is 256), or -1.
int WholeFrame(const BYTE* buf, int count) {
  if (count < 2 || buf[0] != MCU_STX) return -1;
  const int len = buf[1] == 0 ? 256 : buf[1];
  if (count < len + 4) return -1;
  if (McuSum(buf + 1, len + 1) != buf[len + 2]) return -1;
  return len;
}

}  // namespace

int AcceptedAnswer(const BYTE* buf, int count) {
  const int len = WholeFrame(buf, count);
  if (len < 1 || buf[2] != MCU_ACK) return 0;
  return len + 4;
}

BOOL ParseSignature(const BYTE* buf, int count, MCU_SIGNATURE* sig) {
  const int len = WholeFrame(buf, count);
  if (len < MCU_SIGNATURE_MIN) return FALSE;
  const BYTE* d = buf + 2;
  sig->bVendor = d[0];
  sig->bId = d[1] & 0x7F;
  sig->bElectrical = d[2] & 0x7F;
  // Seven address bits travel in each byte, lowest first: 7F 7F 07 gives 0x7F + 0x3F80 + 0x1C000 =
  // 0x1FFFF.
  sig->dwLastAddress = (d[4] & 0x7Fu) | (d[5] & 0x7Fu) << 7 | (d[6] & 0x7Fu) << 14;
  for (int i = 0; i < 10; i++) sig->szDevice[i] = static_cast<char>(d[7 + i] & 0x7F);
  sig->szDevice[10] = 0;
  return TRUE;
}
