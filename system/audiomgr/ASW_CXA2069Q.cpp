/*
 * Routes sources to the switch's outputs: InputOf turns a source number into a switch input, and
 * the setters pack inputs into a byte of the shared record. Write then sends the three bytes
 * together, so a change to one output repeats the other two from that record.
 */
#include "ASW_CXA2069Q.h"

#include "ChipIo.h"

// Gives NULL for an unknown type; otherwise the caller owns the new object.
CASW_Base* CASW_Base::Create(int nType, HANDLE hDev, AM_SHARED* pShared) {
  return nType == ASW_TYPE_CXA2069Q ? new CASW_CXA2069Q(hDev, pShared) : NULL;
}

int CASW_CXA2069Q::InputOf(BYTE src) {
  switch (src) {
    case 0:
      return 7;
    case 1:
    case 2:
      return 1;
    case 3:
      return 6;
    case 4:
      return 5;
    case 16:
    case 17:
    case 19:
    case 20:
      return 2;
    case 32:
    case 33:
    case 34:
      return 3;
    case 48:
      return 5;
    case 49:
      return 0;
    case 64:
    case 65:
    case 66:
    case 80:
    case 81:
    case 82:
    case 96:
      return 4;
    case AUDIOSRC_NONE:
      return 0;
    default:
      return -1;
  }
}

// Sets the record without a chip write. The values are those the setters give for AUDIOSRC_NONE: 0
// for front and rear, 0 << 3 | 2 for auxiliary.
BOOL CASW_CXA2069Q::Initialize() {
  m_pShared->cxa2069q.front = 0;
  m_pShared->cxa2069q.rear = 0;
  m_pShared->cxa2069q.aux = 2;
  return TRUE;
}

BOOL CASW_CXA2069Q::Write() {
  const AM_CXA2069Q_SHADOW& s = m_pShared->cxa2069q;
  BYTE buf[CXA2069Q_SET_SIZE] = {s.front, s.rear, s.aux};
  return ChipIoctl(m_hDev, IOCTL_CXA2069Q_REG_SET, buf, sizeof(buf), NULL, 0, NULL,
                   TEXT("ERROR: DeviceIoControl IOCTL_CXA2069Q_REG_SET Error #[%d/%d]: 0X%0X\r\n"));
}

// A front or rear byte: audio input | video input << 3.
BOOL CASW_CXA2069Q::SetPair(BYTE videoSrc, BYTE audioSrc, const WCHAR* pszChannel, BYTE* pByte) {
  // Both sources are looked up before the byte changes, so an unknown one leaves record and chip
  // as they were. Video 0 with audio 16 gives 2 | 7 << 3 = 0x3A.
  int video = InputOf(videoSrc), audio = InputOf(audioSrc);
  if (video < 0) {
    RETAILMSG(1, (TEXT("ERROR: CASW_CXA2069Q::GetRegValFor%sCh - undefined videoSrcIdx is input. 0x%x\r\n"), pszChannel,
                  videoSrc));
    return FALSE;
  }
  if (audio < 0) {
    RETAILMSG(1, (TEXT("ERROR: CASW_CXA2069Q::GetRegValFor%sCh - undefined audioSrcIdx is input. 0x%x\r\n"), pszChannel,
                  audioSrc));
    return FALSE;
  }
  *pByte = static_cast<BYTE>(audio | video << 3);
  return Write();
}

BOOL CASW_CXA2069Q::SetFrontSource(BYTE videoSrc, BYTE audioSrc) {
  return SetPair(videoSrc, audioSrc, TEXT("Front"), &m_pShared->cxa2069q.front);
}

BOOL CASW_CXA2069Q::SetRearSource(BYTE videoSrc, BYTE audioSrc) {
  return SetPair(videoSrc, audioSrc, TEXT("Rear"), &m_pShared->cxa2069q.rear);
}

BOOL CASW_CXA2069Q::SetAuxSource(BYTE src) {
  int input = InputOf(src);
  if (input < 0) {
    RETAILMSG(1, (TEXT("ERROR: CASW_CXA2069Q::GetRegValForAuxCh - undefined SrcIdx is input. 0x%x\r\n"), src));
    return FALSE;
  }
  // The input sits above the low three bits, which stay at 2: source 3 gives 6 << 3 | 2 = 0x32.
  m_pShared->cxa2069q.aux = static_cast<BYTE>(input << 3 | 2);
  return Write();
}
