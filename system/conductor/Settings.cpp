// The conductor's settings file (MainSetting.cfg: the system settings, the
// record of what ran at power-off and the TV diversity), the last GPS
// position (CarLocation.cfg) and the audio start, which opens the audio
// manager and takes its current values into the settings.
#include <string.h>

#include <vector>

#include "AvManSound.h"
#include "GhostAVCom.h"
#include "GhostLoader.h"
#include "GhostNaviCom.h"
#include "MainFrm.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "hu/cut_safe_save.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

#pragma pack(push, 1)
// The byte-packed image of the file, copied whole in both directions with memcpy: the order and
// size of each member are the file format, so a change to MAIN_SETTING or LAST_SOURCE changes it
// too.
struct SETTINGS_FILE {
  WORD magic;
  BYTE version;
  BYTE zero;
  MAIN_SETTING body;
  LAST_SOURCE lastSource;
  int tvDiversity;
};
#pragma pack(pop)
static_assert(sizeof(SETTINGS_FILE) == SETTINGS_FILE_SIZE, "MainSetting.cfg is 188 bytes");

// The size is tested first, so the header bytes are there to read. The magic is put together low
// byte first, as WriteSettings stores the WORD on this little-endian unit.
BOOL WholeSettings(const BYTE* data, DWORD size) {
  return size == sizeof(SETTINGS_FILE) && (data[0] | data[1] << 8) == SETTINGS_MAGIC && data[2] == SETTINGS_VERSION;
}

// The position has no header: its size is the one thing checked.
BOOL WholePosition(const BYTE*, DWORD size) { return size == sizeof(GPS_POSITION); }

// A region outside the table counts as format 0 and gives FALSE, which makes videoSystem 1.
BOOL Is576Lines(int region) {
  DWORD f = region >= 0 && region < LCID_COUNT ? LCID_CVBS_FORMAT[region] : 0;
  return f >= 3 && f <= 6;
}

}  // namespace

// Everything not set by name below ends at 0. ReadSettings calls this first, so these values stand
// when the file cannot be used.
void CMainFrm::SetDefaultSettings() {
  MAIN_SETTING& m = m_MainSetting;
  // The version bytes and the auto-connect word are the unit's, not the
  // user's: they stay.
  const int autoConnect = m.btAutoConnect;
  {
    // One lock spans the copy, the wipe and the putting back, so that another thread taking it
    // never finds the version bytes blank.
    std::lock_guard<std::mutex> lock(m_VersionLock);
    BYTE micom[5], deck[4];
    memcpy(micom, m.micomVersion, sizeof(micom));
    memcpy(deck, m.deckVersion, sizeof(deck));
    memset(&m, 0, sizeof(m));
    memcpy(m.micomVersion, micom, sizeof(micom));
    memcpy(m.deckVersion, deck, sizeof(deck));
  }
  m.btAutoConnect = autoConnect;
  const BOOL inRange = m_nRegion >= 0 && m_nRegion < LCID_COUNT;
  // The conditional covers the whole expression: 1 for a region in range with radio flags, or for
  // a DMB tuner, else 0.
  m.clockFromBroadcast = (inRange && LCID_RADIO[m_nRegion].RADIO_FLAGS) || TvKind() == TV_KIND_DMB ? 1 : 0;
  m.rearSpeaker = 1;
  m.backstageFlags = IsVoxa() ? 1 : 3;
  m.etcSettings = 1;
  m.phoneMute = 1;
  m.maxStartVolume = 10;
  m.naviVoice = 1;
  m.callVolume = 16;
  m.saturation = 64;
  m.dimmerDay = IsRegion0or21() || IsVoxa() ? 6 : 8;
  m.dimmerNight = 6;
  m.dimmerAuto = 1;
  m.slideShowSeconds = 5;
  m.videoSystem = Is576Lines(m_nRegion) ? 2 : 1;
  memset(&m_LastSource, 0, sizeof(m_LastSource));
  m_nTvDiversity = 1;
}

// Defaults come first, the file over them, then the repairs, and only then do the values go out to
// the status bar, the micom and the display.
void CMainFrm::ReadSettings() {
  CreateDirectory(TEXT("\\NAND Flash\\App\\"), NULL);
  CreateDirectory(TEXT("\\NAND Flash\\App\\appls\\"), NULL);
  SetDefaultSettings();
  std::vector<BYTE> bytes;
  if (hu::LoadFileCutSafe(MAIN_SETTING_FILE, &bytes, WholeSettings)) {
    SETTINGS_FILE file;
    memcpy(&file, bytes.data(), sizeof(file));
    {
      // The file's body replaces the version bytes too, hence the lock.
      std::lock_guard<std::mutex> lock(m_VersionLock);
      m_MainSetting = file.body;
    }
    m_LastSource = file.lastSource;
    m_nTvDiversity = file.tvDiversity;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:MainSetting.cfg is short or foreign: defaults \r\n")));
  }
  // Indexes that pick something must pick something that exists.
  LAST_SOURCE& l = m_LastSource;
  // One bad field discards all three, since they describe one moment together. For nForeWnd -1 is
  // a legal value.
  if (l.nForeWnd < -1 || l.nForeWnd >= SRC_COUNT || l.bNavi < 0 || l.bNavi > 1 || l.nAVSrc < 0 ||
      l.nAVSrc >= SRC_COUNT) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:LAST SOURCE (%d, %d, %d) out of range: cleared \r\n"), l.nForeWnd, l.bNavi,
                  l.nAVSrc));
    memset(&l, 0, sizeof(l));
  }
  // A record of another edition (the edition file changed since it was
  // written) may name a source this one has not: its program would be
  // waited for, or started where it has no place.
  if (l.nAVSrc != 0 && !EditionHasSource(l.nAVSrc)) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:LAST SOURCE %d is not this edition's: not restored \r\n"), l.nAVSrc));
    l.nAVSrc = 0;
  }
  if (l.nForeWnd > 0 && !EditionHasSource(l.nForeWnd)) l.nForeWnd = -1;
  MAIN_SETTING& m = m_MainSetting;
  // These are repaired one by one, so a single bad index does not cost the user the other
  // settings.
  if (m.rearSource < 0 || m.rearSource > 7) m.rearSource = 0;
  if (m.eqMemory < 0 || m.eqMemory > 6) m.eqMemory = 0;
  if (m.videoSystem != 1 && m.videoSystem != 2) m.videoSystem = Is576Lines(m_nRegion) ? 2 : 1;

  SetStatusdraw_NAVI(m.naviVoice);
  g_GhostAVCom.SendEtcSettings(static_cast<BYTE>(m.etcSettings));
  int out = 0;
  CmdIssueMM(MM_CMD_SET_BRIGHTNESS, m.brightness, &out);
  CmdIssueMM(MM_CMD_SET_CONTRAST, m.contrast, &out);
  CmdIssueMM(MM_CMD_SET_HUE, m.hue, &out);
  CmdIssueMM(MM_CMD_SET_SATURATION, m.saturation, &out);
  ApplyDimmer();

  if (PartnerApp() == PARTNER_APP_FENWATCH) {
    bytes.clear();
    if (hu::LoadFileCutSafe(CAR_LOCATION_FILE, &bytes, WholePosition)) {
      GPS_POSITION p;
      memcpy(&p, bytes.data(), sizeof(p));
      // The stored position is a last known place, so it goes in with fix 0 whatever was saved.
      p.fix = 0;
      g_GhostNaviCom.SetPosition(p);
    }
  }
}

void CMainFrm::WriteSettings() {
  SETTINGS_FILE file;
  // Clears the header's zero byte as well, which is not set below.
  memset(&file, 0, sizeof(file));
  file.magic = SETTINGS_MAGIC;
  file.version = SETTINGS_VERSION;
  file.body = SettingsRecord();
  file.lastSource = m_LastSource;
  file.tvDiversity = m_nTvDiversity;
  // A failed save is only logged, and the position is still tried.
  if (!hu::SaveFileCutSafe(MAIN_SETTING_FILE, &file, sizeof(file)))
    RETAILMSG(1, (TEXT("::CONDUCTOR:MainSetting.cfg not saved (%d) \r\n"), GetLastError()));
  if (PartnerApp() == PARTNER_APP_FENWATCH) {
    GPS_POSITION p = g_GhostNaviCom.Position();
    if (!hu::SaveFileCutSafe(CAR_LOCATION_FILE, &p, sizeof(p)))
      RETAILMSG(1, (TEXT("::CONDUCTOR:CarLocation.cfg not saved (%d) \r\n"), GetLastError()));
  }
}

// Must follow ReadSettings: it needs maxStartVolume from the settings, and a later read would put
// the file's values back over those taken here.
void CMainFrm::AudioStart() {
  AudiomgrOpen();
  AudiomgrSet(CTL_Init, NULL, 0);
  MAIN_SETTING& m = m_MainSetting;
  BYTE b = 0;
  AudiomgrGet(CTL_Volume, &b, 1);
  int volume = b;
  // A volume of 25 with a limit of 10 is written back as 10. A limit of 0 starts silent, and a
  // negative one means no limit.
  if (volume > m.maxStartVolume && m.maxStartVolume >= 0) {
    volume = m.maxStartVolume;
    b = static_cast<BYTE>(volume);
    AudiomgrSet(CTL_Volume, &b, 1);
  }
  b = 0;
  AudiomgrGet(CTL_Mute, &b, 1);
  if (b == 1) {
    b = 0;
    AudiomgrSet(CTL_Mute, &b, 1);
  }
  m_nVolume.store(volume);
  m_bMute.store(0);
  SetStatusdraw_VOLUME(0, volume);

  BYTE offsets[19] = {};
  AudiomgrGet(CTL_SrcVolOffset, offsets, sizeof(offsets));
  for (int i = 0; i < 8; i++) {
    BYTE input = OffsetInputOf(i);
    int at = SourceOffsetSlot(input);
    // Offsets are signed bytes: 0xFB becomes -5. An input without a slot in the table keeps the
    // offset it had.
    if (at >= 0 && at < static_cast<int>(sizeof(offsets))) m.srcVolOffset[i] = static_cast<signed char>(offsets[at]);
  }
  // Reads one signed byte, so 0xFE comes back as -2.
  auto get = [](DWORD code) {
    signed char v = 0;
    AudiomgrGet(code, &v, 1);
    return static_cast<int>(v);
  };
  m.balance = get(CTL_Balance);
  m.fader = get(CTL_Fader);
  m.loudness1 = get(CTL_Loudness1);
  m.loudness2 = get(CTL_Loudness2);
  m.subSpkLevelA = get(CTL_SubSpkLevelA);
  m.subSpkLevelB = get(CTL_SubSpkLevelB);
  BYTE sub[2] = {};
  AudiomgrGet(CTL_SubSpk, sub, sizeof(sub));
  m.subSpkOn = sub[0];
  m.ampOption = get(CTL_AmpOption);

  BYTE tone[3] = {};
  AudiomgrGet(CTL_Tone, tone, sizeof(tone));
  for (int i = 0; i < 3; i++) m_EqBands[i] = static_cast<signed char>(tone[i]);
  // The position here plus one is the row in m_EqMemory: 0xF1 fills row 1 and 0 fills row 4. Row 0
  // is not filled here.
  static const BYTE kMemories[6] = {0xF1, 0xF2, 0xF3, 0, 1, 2};
  for (int i = 0; i < 6; i++) {
    // The first byte names the memory wanted; the three bands are read from the bytes after it.
    BYTE mem[4] = {kMemories[i], 0, 0, 0};
    AudiomgrGet(CTL_EQMem, mem, sizeof(mem));
    for (int k = 0; k < 3; k++) m_EqMemory[i + 1][k] = static_cast<signed char>(mem[k + 1]);
  }
  BYTE active = 0;
  AudiomgrGet(CTL_EQMemActiveItem, &active, 1);
  // The reverse of kMemories, to be kept in step with it: active item 0 gives 4, the row its bands
  // were read into. Any other code gives 0.
  switch (active) {
    case 0: m.eqMemory = 4; break;
    case 1: m.eqMemory = 5; break;
    case 2: m.eqMemory = 6; break;
    case 0xF1: m.eqMemory = 1; break;
    case 0xF2: m.eqMemory = 2; break;
    case 0xF3: m.eqMemory = 3; break;
    default: m.eqMemory = 0; break;
  }

  // Zone flag in the low word, source in the high: zone on with source 6 is sent as 0x60001.
  // SendMessage returns after the handler has run, so the zone is set before the mode.
  SendMessage(GetSafeHwnd(), WM_MULTIZONE_SET, (m.rearZoneOn & 0xFFFF) | m.rearSource << 16, m.rearSpeaker);
  SetMultiZoneMode(g_GhostLoader.AudioMode(), g_GhostLoader.AudioParam());
  // Tests the limited volume, so a start at 0 does not send the switch.
  if (volume > 0) SendMessage(GetSafeHwnd(), WM_MICOM_SWITCH, MICOM_SWITCH_AUDIO, 1);
}
