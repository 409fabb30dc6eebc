// The settings record: defaults, the settings file (AvMan.cfg) and
// applying a record to the channels and chips.
#include <string.h>

#include <vector>

#include "hu/cut_safe_save.h"

#include "AvMan.h"
#include "AvManNotify.h"
#include "AvManSound.h"

namespace {

const WCHAR* const kCfgPath = AVMAN_CFG_PATH;
const WCHAR* const kCfgNewPath = AVMAN_CFG_NEW_PATH;

// XOR over every byte of the record: 0x0A and 0x02 give 0x08. One changed byte always shows, but
// equal changes in two bytes cancel out, and a record of zeros gives 0, so the header and tail are
// compared as well.
BYTE Checksum(const AVMAN_SETTINGS* pSettings) {
  const BYTE* b = reinterpret_cast<const BYTE*>(pSettings);
  BYTE x = 0;
  for (size_t i = 0; i < sizeof(AVMAN_SETTINGS); i++) x ^= b[i];
  return x;
}

// Judges one settings file (logged when it is not a whole, valid one).
BOOL CfgFileWhole(const BYTE* data, DWORD size, AVMAN_SETTINGS* pSettings) {
  // Stricter than CheckCfgFileValidity, which fills up a short file with zeros: for loading, a
  // file of another size is refused before its content is looked at.
  if (size != sizeof(AVMAN_CFG_FILE)) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::LoadConfig - File Size unmatched! %d\r\n"), size));
    return FALSE;
  }
  return CAvMan::CheckCfgFileValidity(data, size, pSettings);
}

}  // namespace

// Clears the record first, so each field not set below is 0. It touches no shared state, which
// lets AudiomgrGet call it without attaching.
void CAvMan::BuildDefaults(AVMAN_SETTINGS* pSettings, BYTE variant) {
  memset(pSettings, 0, sizeof(*pSettings));
  pSettings->audioSource[AM_SRC_MAIN] = AUDIOSRC_NONE;
  pSettings->audioSource[AM_SRC_SECOND] = AUDIOSRC_NONE;
  pSettings->audioSource[AM_SRC_ZONE] = 0;
  pSettings->audioSource[AM_SRC_MZ] = 2;
  pSettings->audioSource[AM_SRC_REARSPK] = 1;
  pSettings->volumeStep = 10;
  pSettings->subSpkMode = 2;
  pSettings->activeEq = AM_EQ_NONE;
  // Variants 1 and 64 switch the sub speaker on, and 64 also sets loudness1. Any other variant
  // gets the plain defaults.
  if (variant == 1 || variant == 64) {
    pSettings->subSpkOn = 1;
    pSettings->loudness1 = variant == 64 ? 1 : 0;
  }
}

BOOL CAvMan::CheckCfgFileValidity(const BYTE* pFile, DWORD nSize, AVMAN_SETTINGS* pSettings) {
  // A short read is checked as it stands: the missing bytes are zeros.
  AVMAN_CFG_FILE file;
  memset(&file, 0, sizeof(file));
  memcpy(&file, pFile, nSize < sizeof(file) ? nSize : sizeof(file));
  if (memcmp(file.header, AVMAN_CFG_HEADER, sizeof(file.header)) != 0) {
    RETAILMSG(1, (TEXT("ERROR: CAVMan::CheckCfgFileValidity Header mismatched!\r\n")));
    return FALSE;
  }
  if (memcmp(file.tail, AVMAN_CFG_TAIL, sizeof(file.tail)) != 0) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::CheckCfgFileValidity Tail mismatched!\r\n")));
    return FALSE;
  }
  if (Checksum(&file.settings) != file.checksum) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::CheckCfgFileValidity Checksum mismatched!\r\n")));
    return FALSE;
  }
  // Reached when header, tail and checksum all agree, so a refused file leaves the caller's record
  // as it was.
  memcpy(pSettings, &file.settings, sizeof(*pSettings));
  return TRUE;
}

void CAvMan::BuildCfgFile(const AVMAN_SETTINGS* pSettings, AVMAN_CFG_FILE* pFile) {
  memset(pFile, 0, sizeof(*pFile));
  memcpy(pFile->header, AVMAN_CFG_HEADER, sizeof(pFile->header));
  memcpy(&pFile->settings, pSettings, sizeof(*pSettings));
  pFile->checksum = Checksum(pSettings);
  memcpy(pFile->tail, AVMAN_CFG_TAIL, sizeof(pFile->tail));
}

BOOL CAvMan::LoadConfig() {
  AVMAN_SETTINGS record;
  memset(&record, 0, sizeof(record));
  // The new file stands in for a settings file that a power cut took away.
  std::vector<BYTE> file;
  // The check also delivers the result: the file that passes fills record, and the bytes in the
  // vector are not used afterwards.
  auto whole = [&record](const BYTE* data, DWORD size) { return CfgFileWhole(data, size, &record); };
  // With no whole file the defaults of variant 0 are applied, so a missing or damaged file does
  // not stop Init.
  if (!hu::LoadFileCutSafe(kCfgPath, &file, whole, kCfgNewPath)) BuildDefaults(&record, 0);
  return ApplySettings(&record);
}

// Replaced whole through the platform's cut-safe save, so that a power cut
// leaves the old file or the new one.
BOOL CAvMan::SaveConfig() {
  if (!m_pShared) return FALSE;
  AVMAN_CFG_FILE file;
  BuildCfgFile(&m_pShared->settings, &file);
  if (!hu::SaveFileCutSafe(kCfgPath, &file, sizeof(file), kCfgNewPath)) {
    RETAILMSG(1, (TEXT("ERROR: CAvMan::SaveConfig - File Open Fail! \r\n")));
    return FALSE;
  }
  return TRUE;
}

BOOL CAvMan::ApplySettings(const AVMAN_SETTINGS* pSettings) {
  const BOOL chips = Connected();
  // With the driver open, the channels are muted and their sources taken off before the settings
  // change under them. This method does not select the sources again.
  if (chips) {
    for (CChannel* ch : m_pCh) ch->SetMute(MUTE_FORCE, TRUE, ch->Source(), FALSE);
    for (int i = AM_CH_FRONT; i <= AM_CH_SUB; i++) m_pCh[i]->SetSource(AUDIOSRC_NONE, AUDIOSRC_NONE, FALSE, FALSE, FALSE);
  }
  AVMAN_SETTINGS& st = m_pShared->settings;
  memcpy(&st, pSettings, sizeof(st));
  // A user mute in the record is not taken over, so applied settings always start unmuted by the
  // user.
  st.userMute = 0;
  CChannel* sub = m_pCh[AM_CH_SUB];
  if (chips) sub->SetSubMode(st.subSpkMode);
  // Clamped in the shared record itself, even without chips, so that the stored and the sent level
  // agree: -20 becomes -14.
  st.subSpkLevelB = static_cast<signed char>(ClampInt(st.subSpkLevelB, -14, 14));
  if (chips) sub->SetLevelB(st.subSpkLevelB);
  st.subSpkLevelA = static_cast<signed char>(ClampInt(st.subSpkLevelA, -14, 14));
  if (chips) {
    sub->SetLevelA(st.subSpkLevelA);
    // This and the loudness and tone calls take no values, so they must come after the new record
    // has been copied into the shared settings.
    SendBalanceFader();
    if (ThxActive(m_pShared)) THXAMP_SetFader(st.fader);
    SendLoudness();
    SendTone();
  }
  // Until thxGiven is set, the record supplies the shared option. After that the shared option
  // wins and overwrites the value just copied, so loading settings does not undo it.
  if (!AmLoad(m_pShared->thxGiven)) AmStore(m_pShared->thxOption, static_cast<LONG>(st.thxOption));
  else st.thxOption = static_cast<DWORD>(AmLoad(m_pShared->thxOption));
  return TRUE;
}
