// dmb_cfg.env: six records {u32 length, UTF-16LE text without terminator}:
// version, TPEG enable, reserved, chip boot image, TPEG boot image,
// channel database. And the driver's values under HKLM\SOFTWARE\KVO\DMB.
#pragma once

#include <vector>

#include "dmb_records.h"

#define DMB_CFG_PATH TEXT("\\NAND Flash\\APP\\Appls\\dmb_cfg.env")
#define DMB_DEFAULT_IMAGE TEXT("\\NAND Flash\\APP\\dv_dmb.bin")
#define DMB_DEFAULT_TPEG_IMAGE TEXT("\\NAND Flash\\APP\\dv_tpeg.bin")
#define DMB_DEFAULT_DB TEXT("\\NAND Flash\\APP\\Appls\\dmb_db.dmb")
#define DMB_REG_KEY TEXT("SOFTWARE\\KVO\\DMB")

#define DMB_CFG_RECORDS 6
#define DMB_CFG_REC_VERSION 0
#define DMB_CFG_REC_IMAGE 3
#define DMB_CFG_REC_TPEG_IMAGE 4
#define DMB_CFG_REC_DB 5

// The paths a configuration file names.
struct DmbConfigPaths {
  WCHAR dmb_path[DMB_PATH_CHARS];
  WCHAR tpeg_path[DMB_PATH_CHARS];
  WCHAR db_path[DMB_PATH_CHARS];
};

// The bytes of a configuration file naming these paths.
std::vector<BYTE> DmbBuildConfig(LPCWSTR dmb_path, LPCWSTR tpeg_path, LPCWSTR db_path);
// The file made when none is usable (the default paths).
std::vector<BYTE> DmbDefaultConfig();

// Record k of a file's bytes: its text and length. False when the file ends
// before it (a length or its bytes missing).
bool DmbConfigRecord(const BYTE* data, size_t size, int k, const BYTE** text, DWORD* len);
// True when record 0 reads "V-00.01.00".
bool DmbConfigVersionOk(const BYTE* data, size_t size);
// Copies record k into a path field: at most 259 characters, always
// terminated. False when the record is missing.
bool DmbConfigPath(const BYTE* data, size_t size, int k, WCHAR* out);

// Start-up: checks the file (up to 11 tries, 100 ms apart), makes the
// default one when it is missing or of another version, and fills the three
// paths of ctrl with fallbacks; rewrites the file when a path had to fall
// back. FALSE when no usable file can be made.
BOOL DmbLoadConfig(DMB_CTRL_INFO* ctrl);
// Rewrites the whole file from the paths of ctrl.
BOOL DmbWriteConfig(const DMB_CTRL_INFO& ctrl);

// Registry values of the driver; an absent key is only logged.
void DmbRegWriteString(LPCWSTR name, LPCWSTR text);
void DmbRegWriteDword(LPCWSTR name, DWORD value);
