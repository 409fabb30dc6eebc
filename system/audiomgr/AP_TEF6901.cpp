/*
 * Drives the sub-speaker processor through the driver, with single register writes (SetCmd) and
 * runs of registers in one packet (GroupWrite). SetInput sets or clears a shared active flag;
 * while it is clear, the volume, level and tone setters return TRUE without a write. ApplyVolume
 * joins the volume and both sub levels into two registers, so a change to one of the three sends
 * both again.
 */
#include "AP_TEF6901.h"

#include <stdlib.h>
#include <string.h>

#include "ChipIo.h"

namespace {

enum : BYTE {
  REG_FIRST = 0x10,
  REG_VOLUME = 0x11,
  REG_TREBLE = 0x12,
  REG_BASS = 0x13,
  REG_LEVELS = 0x16,
  REG_CONTROL = 0x18,
};

}  // namespace

BOOL CAP_TEF6901::SetCmd(BYTE reg, BYTE value) {
  BYTE buf[2] = {reg, value};
  return ChipIoctl(m_hDev, IOCTL_TEF6901_S_REG_SET, buf, sizeof(buf), NULL, 0, NULL,
                   TEXT("ERROR: DeviceIoControl IOCTL_TEF6901_S_REG_SET Error #[%d/%d]: 0X%0X\r\n"));
}

BOOL CAP_TEF6901::GroupWrite(BYTE first, const BYTE* values, BYTE count) {
  BYTE buf[TEF6901_GROUP_SIZE] = {};
  // The packet is the first register, the values, zeros, and the count in the last byte. So count
  // may be at most TEF6901_GROUP_SIZE - 2, or the values run into it.
  buf[0] = first;
  memcpy(buf + 1, values, count);
  buf[TEF6901_GROUP_SIZE - 1] = count;
  return ChipIoctl(m_hDev, IOCTL_TEF6901_S_GROUPREG_SET, buf, sizeof(buf), NULL, 0, NULL,
                   TEXT("ERROR: DeviceIoControl IOCTL_TEF6901_S_GROUPREG_SET Error #[%d/%d]: 0X%0X\r\n"));
}

BOOL CAP_TEF6901::Initialize() {
  m_pShared->tef6901.active = 0;
  m_pShared->tef6901.volume = -83;
  static const BYTE values[8] = {0x00, 0x7F, 0x0C, 0x0C, 0x00, 0x00, 0x80, 0x0C};
  BOOL ok = GroupWrite(REG_FIRST, values, 8);
  ok &= SetCmd(REG_CONTROL, 0x06);
  return ok;
}

BOOL CAP_TEF6901::SetInput(BYTE source) {
  static const BYTE levels[2] = {0x80, 0x0C};
  if (source == AUDIOSRC_SUB) {
    m_pShared->tef6901.active = 1;
    static const BYTE on[5] = {0x92, 0x7F, 0x0C, 0x0C, 0x00};
    BOOL ok = GroupWrite(REG_FIRST, on, 5);
    ok &= GroupWrite(REG_LEVELS, levels, 2);
    // The group write above put 0x80 into REG_LEVELS; this replaces it with the real level
    // difference, so it has to come after.
    ok &= ApplyVolume(m_pShared->tef6901.volume, m_pShared->settings.subSpkLevelA, m_pShared->settings.subSpkLevelB);
    return ok;
  }
  m_pShared->tef6901.active = 0;
  static const BYTE off[5] = {0x00, 0x22, 0x0C, 0x0C, 0x00};
  BOOL ok = GroupWrite(REG_FIRST, off, 5);
  ok &= GroupWrite(REG_LEVELS, levels, 2);
  return ok;
}

BOOL CAP_TEF6901::Mute(BOOL bOn) {
  RETAILMSG(1, (TEXT("CAUTION: CAP_TEF6901::SetMute must not be called!\r\n")));
  return TRUE;
}

BOOL CAP_TEF6901::ApplyVolume(int dB, int levelA, int levelB) {
  int high = levelA > levelB ? levelA : levelB;
  // The higher level is added to the volume and the difference goes into REG_LEVELS, with bit 7
  // set when A is higher or equal. For -20 dB, A 3 and B -2: 28 - (-17) = 45, then 5 | 0x80 =
  // 0x85.
  BOOL ok = SetCmd(REG_VOLUME, static_cast<BYTE>(28 - ClampInt(dB + high, -83, 28)));
  ok &= SetCmd(REG_LEVELS, static_cast<BYTE>(abs(levelA - levelB) | (levelA >= levelB ? 0x80 : 0)));
  return ok;
}

BOOL CAP_TEF6901::SetVolume(int dB, BOOL bNoRamp) {
  if (!m_pShared->tef6901.active) return TRUE;
  m_pShared->tef6901.volume = static_cast<signed char>(ClampInt(dB, -128, 127));
  return ApplyVolume(m_pShared->tef6901.volume, m_pShared->settings.subSpkLevelA, m_pShared->settings.subSpkLevelB);
}

BOOL CAP_TEF6901::SetLevelA(int v) {
  v = ClampInt(v, -14, 14);
  if (!m_pShared->tef6901.active) return TRUE;
  return ApplyVolume(m_pShared->tef6901.volume, v, m_pShared->settings.subSpkLevelB);
}

BOOL CAP_TEF6901::SetLevelB(int v) {
  v = ClampInt(v, -14, 14);
  if (!m_pShared->tef6901.active) return TRUE;
  return ApplyVolume(m_pShared->tef6901.volume, m_pShared->settings.subSpkLevelA, v);
}

BOOL CAP_TEF6901::SetBass(int v) {
  if (!m_pShared->tef6901.active) return TRUE;
  v = ClampInt(v, -20, 20);
  // Half the size goes into the upper four bits and bit 3 is set for zero and up: 7 gives 0x3C, -7
  // gives 0x34.
  return SetCmd(REG_BASS, static_cast<BYTE>((abs(v) / 2) << 4 | (v >= 0 ? 0x08 : 0) | 0x04));
}

BOOL CAP_TEF6901::SetTreble(int v) {
  if (!m_pShared->tef6901.active) return TRUE;
  v = ClampInt(v, -14, 14);
  return SetCmd(REG_TREBLE, static_cast<BYTE>((abs(v) / 2) << 4 | (v >= 0 ? 0x08 : 0) | 0x02));
}
