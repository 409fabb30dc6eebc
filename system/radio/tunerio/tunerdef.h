// Constants and records of tunerio: the RAD1: driver's I/O controls, the
// alignment bytes in the tuner's EEPROM, bands and write modes.
#pragma once

#include <windows.h>

#define TUNER_DEVICE_NAME TEXT("RAD1:")
#define TUNERIO_MUTEX_NAME TEXT("TUNERIO_DLL")
#define TUNERIO_MUTEX_WAIT 5000

#define IOCTL_TUNER_REG_SET 0xE0082200
#define IOCTL_TUNER_REG_GET 0xE0082204
#define IOCTL_EEPROM_REG_GET 0xE0082208
#define IOCTL_TUNER_GROUPREG_SET 0xE0082210

#define TUNER_IOCTL_TRIES 20
#define TUNER_IOCTL_RETRY_MS 10
#define TUNER_INIT_TRIES 5
#define TUNER_MUTE_TRIES 5
#define TUNER_STATUS_TRIES 10
#define TUNER_STATUS_STEP_MS 1

// Bands of TunerApi_Tune.
#define TUNER_BAND_FM 0
#define TUNER_BAND_LOWFM 1  // 65.00-74.00 MHz
#define TUNER_BAND_MW 2
#define TUNER_BAND_LW 3
#define TUNER_BAND_NONE 4

// Modes of a register write.
#define TUNER_MODE_WRITE 0
#define TUNER_MODE_TUNE 1
#define TUNER_MODE_AF_MEASURE 3
#define TUNER_MODE_AF_JUMP 4
#define TUNER_MODE_AF_CHECK 5  // measurement with check, or a jump with check
#define TUNER_MODE_AF_JUMP_END 7

// Register 5 of the tune records: the band.
#define TUNER_REG5_FM 0x20
#define TUNER_REG5_FM_V5 0x42
#define TUNER_REG5_LOWFM 0x4E
#define TUNER_REG5_AM 0xEC

#define TUNER_REG_MUTE 21
#define TUNER_MUTE_ON 12
#define TUNER_REG_JUMP_END 31

// The variant whose EEPROM keeps some alignment bytes elsewhere, and whose
// FM tune record differs.
#define TUNER_VARIANT_ALT 5
// The locale whose tuners get a fixed register 14 for FM.
#define TUNER_LOCALE_FIXED_A18 2
#define TUNER_A18_FIXED 160

// Status bytes s0-s6.
#define TUNER_S0_READY_MASK 0xC0
#define TUNER_S0_READY_SD 0x40  // station-detect or AF-search result
#define TUNER_S0_READY_AF 0x80  // AF measurement
#define TUNER_S0_NO_STATION 0x10
#define TUNER_S3_SETTLED_MASK 0x03
#define TUNER_S3_STEREO 0x04

#define TUNER_ALIGN_BYTES 32

// EEPROM addresses of the alignment bytes a0-a31, and the addresses the
// variant-5 tuners use instead (the same where they do not differ).
static const WORD TUNER_EEPROM_ADDR[TUNER_ALIGN_BYTES] = {
    272, 276, 12,  14,  16,  274, 282, 67,  72,  74,  88,  278, 81,  294, 286, 296,
    292, 285, 288, 284, 280, 283, 298, 302, 41,  43,  45,  69,  76,  300, 71,  301,
};
static const WORD TUNER_EEPROM_ADDR_V5[TUNER_ALIGN_BYTES] = {
    272, 276, 26,  28,  30,  274, 282, 68,  72,  75,  88,  278, 81,  294, 286, 296,
    292, 285, 288, 284, 280, 283, 299, 302, 41,  43,  45,  69,  76,  300, 71,  301,
};

#pragma pack(push, 1)
struct TUNER_REG_SET {
  BYTE mode;
  BYTE reg;
  BYTE value;
};
struct TUNER_GROUPREG_SET {
  BYTE mode;
  BYTE start;
  BYTE values[32];
  BYTE count;
};
struct TUNER_EEPROM_REQ {
  BYTE page;  // 1 for addresses 256 and above
  BYTE address;
  BYTE value;
};
struct TUNER_STATUS {
  BYTE s[7];
};
#pragma pack(pop)
static_assert(sizeof(TUNER_REG_SET) == 3, "IOCTL_TUNER_REG_SET input");
static_assert(sizeof(TUNER_GROUPREG_SET) == 35, "IOCTL_TUNER_GROUPREG_SET input");
static_assert(sizeof(TUNER_EEPROM_REQ) == 3, "IOCTL_EEPROM_REG_GET buffer");
static_assert(sizeof(TUNER_STATUS) == 7, "IOCTL_TUNER_REG_GET output");
