// Constants and records of the audio manager: control codes, the settings
// record and its file, the source-change messages, the chips' I/O controls,
// the notices to the conductor and the THX amplifier commands.
#pragma once

#include <windows.h>

// ---- Version --------------------------------------------------------------------

#define AUDIOMGR_VERSION TEXT("V1.41")

// ---- AudiomgrSet / AudiomgrGet control codes ------------------------------------

#define CTL_Init 0x00
#define CTL_DeInit 0x01
#define CTL_Settings 0x02
#define CTL_AudioSrc 0x03
#define CTL_AudioSrcMain 0x04
#define CTL_Volume 0x05
#define CTL_Mute 0x06
#define CTL_SrcMute 0x07
#define CTL_MultiZone 0x08
#define CTL_NaviIntStartOpt 0x09
#define CTL_NaviIntEnd 0x10
#define CTL_PhoneIntStart 0x11
#define CTL_PhoneIntEnd 0x12
#define CTL_SrcVolOffset 0x13
#define CTL_NaviIntStart 0x14
#define CTL_NaviIntMix 0x15
#define CTL_SrcIntStart 0x16
#define CTL_SrcIntEnd 0x17
#define CTL_SubSpk 0x31
#define CTL_SubSpkLevelA 0x32
#define CTL_SubSpkLevelB 0x33
#define CTL_Balance 0x34
#define CTL_Fader 0x35
#define CTL_Loudness1 0x60
#define CTL_Loudness2 0x61
#define CTL_Tone 0x62
#define CTL_Bass 0x63
#define CTL_Mid 0x64
#define CTL_Treble 0x65
#define CTL_EQMem 0x66
#define CTL_EQMemActiveItem 0x67
#define CTL_Defaults 0xA0
#define CTL_AmpOption 0xA1
#define CTL_THXOption 0xA2
#define CTL_AudioReset 0xB0
#define CTL_DumpLog 0xF0
#define CTL_RefreshRegs 0xF1

// AudiomgrGet codes 0 and 1 answer with their result alone.
#define CTL_GetInitialized 0x00
#define CTL_GetNotInitialized 0x01

// ---- Audio source codes ---------------------------------------------------------

#define AUDIOSRC_NONE 0xFF
#define AUDIOSRC_MULTIZONE 16      // translated by the multizone mode
#define AUDIOSRC_SUB 20            // the sub-speaker's own source
#define AUDIOSRC_PHONE 3           // also the phone interruption kind
#define AUDIOSRC_NAVI 32           // navigation voice, the navigation interruption kind
#define AUDIOSRC_SRCINT 82         // kind of the source interruption's end
#define AUDIOSRC_NOT_YET 240       // a channel that has had no source since initialisation

// ---- Settings record -------------------------------------------------------------

#define AM_USER_EQ_COUNT 5
#define AM_SOURCE_OFFSETS 19
#define AM_EQ_NONE 0xFF
#define AM_EQ_PRESET_FIRST 241
#define AM_EQ_PRESET_LAST 243

#pragma pack(push, 1)
typedef struct AM_EQ_ITEM {
  signed char bass;
  signed char mid;
  signed char treble;
} AM_EQ_ITEM;

// The user's audio settings: the payload of codes 2 and 160, and the body
// of the settings file.
typedef struct AVMAN_SETTINGS {
  BYTE audioSource[5];  // main, second, zone, multizone byte, rear speakers on
  BYTE volumeStep;
  BYTE userMute;
  BYTE subSpkOn;
  BYTE subSpkMode;
  signed char subSpkLevelA;
  signed char subSpkLevelB;
  signed char balance;
  signed char fader;
  signed char sourceOffset[AM_SOURCE_OFFSETS];
  BYTE loudness1;
  BYTE loudness2;
  signed char bass;
  signed char mid;
  signed char treble;
  AM_EQ_ITEM userEq[AM_USER_EQ_COUNT];
  BYTE activeEq;
  BYTE ampOption;
  BYTE spare[2];
  DWORD thxOption;  // little-endian on the unit and in the file
} AVMAN_SETTINGS;
#pragma pack(pop)

static_assert(sizeof(AM_EQ_ITEM) == 3, "AM_EQ_ITEM");
static_assert(sizeof(AVMAN_SETTINGS) == 60, "AVMAN_SETTINGS");
static_assert(offsetof(AVMAN_SETTINGS, sourceOffset) == 13, "sourceOffset");
static_assert(offsetof(AVMAN_SETTINGS, loudness1) == 32, "loudness1");
static_assert(offsetof(AVMAN_SETTINGS, userEq) == 37, "userEq");
static_assert(offsetof(AVMAN_SETTINGS, activeEq) == 52, "activeEq");
static_assert(offsetof(AVMAN_SETTINGS, thxOption) == 56, "thxOption");

// audioSource bytes.
#define AM_SRC_MAIN 0
#define AM_SRC_SECOND 1
#define AM_SRC_ZONE 2
#define AM_SRC_MZ 3
#define AM_SRC_REARSPK 4

// Payload of CTL_Defaults and AudiomgrGet 160: byte 0 the variant, the
// record at bytes 4-63.
#define AM_DEFAULTS_PAYLOAD 64
#define AM_DEFAULTS_RECORD_OFFSET 4

// ---- Settings file ---------------------------------------------------------------

#define AVMAN_CFG_PATH TEXT("/NAND Flash/APP/Appls/AvMan.cfg")
// The new file is written beside it and renamed over it.
#define AVMAN_CFG_NEW_PATH TEXT("/NAND Flash/APP/Appls/AvMan.new")
#define AVMAN_CFG_HEADER "[+AVCFG:V1]"
#define AVMAN_CFG_TAIL "[-AVCFG]"

#pragma pack(push, 1)
typedef struct AVMAN_CFG_FILE {
  char header[11];
  BYTE reserved1;
  AVMAN_SETTINGS settings;
  BYTE checksum;  // XOR of the 60 settings bytes
  char tail[8];
  BYTE reserved2[3];
} AVMAN_CFG_FILE;
#pragma pack(pop)

static_assert(sizeof(AVMAN_CFG_FILE) == 84, "AVMAN_CFG_FILE");
static_assert(offsetof(AVMAN_CFG_FILE, settings) == 12, "settings");
static_assert(offsetof(AVMAN_CFG_FILE, checksum) == 72, "checksum");
static_assert(offsetof(AVMAN_CFG_FILE, tail) == 73, "tail");

// ---- Source-change queue ---------------------------------------------------------

#define CMDFILTER_QUEUE_NAME TEXT("CMDFILTER_SETAUDIOSRC%x")
#define CMDFILTER_QUEUE_LENGTH 20
#define CMDFILTER_QUIET_MS 1000

#define SRCMSG_ENABLE 0
#define SRCMSG_DISABLE 1
#define SRCMSG_FILTERED 16
#define SRCMSG_APPLY 17
#define SRCMSG_QUIT 255

#pragma pack(push, 1)
typedef struct AM_SRC_MSG {
  BYTE kind;
  BYTE audioSource[5];
} AM_SRC_MSG;
#pragma pack(pop)

static_assert(sizeof(AM_SRC_MSG) == 6, "AM_SRC_MSG");

// ---- Mutex -------------------------------------------------------------------------

#define MUTEX_AM_CONTROL TEXT("MUTEX_AM_CONTROL")
#define AM_MUTEX_WAIT_MS 5000

// ---- Threads -----------------------------------------------------------------------

// How long a stop waits for a worker thread to end.
#define AM_THREAD_STOP_WAIT_MS 5000
#define AMP_START_ATTEMPTS 100

// ---- Notices to the conductor and the THX amplifier ------------------------------

#define WM_MICOM_SWITCH 0x5F4
#define WM_THXAMP_CTRL 0x612
#define CONDUCTOR_WINDOW_NAME TEXT("KVO_Conductor")
#define CWM_FRAME_WINDOW_NAME TEXT("KVO_Ghost_CWM_Frame")

#define MICOM_SWITCH_AUDIO_INIT 9
#define MICOM_SWITCH_AUDIO_INIT2 10
#define MICOM_SWITCH_AMP_POWER 11
#define MICOM_SWITCH_AMP_RUNNING 36

#define THXAMP_VOLUME 3
#define THXAMP_FADER 4
#define THXAMP_MUTE 5
#define THXAMP_REARMUTE 6

// ---- Debug log ---------------------------------------------------------------------

#define AM_DEBUG_LOG_SIZE 1024
#define AM_DEBUG_ENTRY_MAX 100
#define AM_DEBUG_DUMP_PATH TEXT("\\SDMMC Card\\DBG_AUDIOMGR.log")

// ---- ADD1: I/O controls ------------------------------------------------------------

#define AUDIO_DEVICE_NAME TEXT("ADD1:")

#define IOCTL_TDA7419_F_REG_SET 0xE0072800
#define IOCTL_TDA7419_F_GROUPREG_SET 0xE0072808
#define IOCTL_TDA7419_R_REG_SET 0xE007280C
#define IOCTL_TDA7419_R_GROUPREG_SET 0xE0072814
#define IOCTL_TEF6901_S_REG_SET 0xE0072818
#define IOCTL_TEF6901_S_GROUPREG_SET 0xE0072820
#define IOCTL_NJW1109_REG_SET 0xE0072850
#define IOCTL_TDA8595_REG_SET 0xE0072E00
#define IOCTL_TDA8595_REG_GET 0xE0072E04
#define IOCTL_CXA2069Q_REG_SET 0xE0072200

#define CHIP_IO_ATTEMPTS 20

#define TDA7419_REGS 18
#define TDA7419_GROUP_SIZE 20  // {first register, 18 values, count}
#define TEF6901_GROUP_SIZE 10  // {first register, up to 8 values, count}
#define TEF6901_GROUP_MAX 8
#define TDA8595_SET_SIZE 3
#define TDA8595_STATUS_SIZE 4
#define CXA2069Q_SET_SIZE 3

// ---- Board lines -------------------------------------------------------------------

#define GPIO_AMP_DIAG 85   // high: no fault
#define GPIO_AMP_STBY 86   // 1: powered
#define AMP_STBY_READBACK_MS 1000
