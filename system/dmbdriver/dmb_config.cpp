/*
 * Builds, checks and repairs the configuration file as one buffer of length-prefixed records, and
 * stores single values under the driver's registry key. A load hands the version check to the
 * cut-safe loader; when no copy passes, the default bytes are saved and used in their place. The
 * channel and boot image paths are then picked out of those bytes by record number, and one that
 * can't be used is replaced by its default. Such a replacement ends in a rewrite, which uses the
 * same builder as the default file, so both have one layout.
 */
#include "dmb_config.h"

#include <string.h>

#include "hu/cut_safe_save.h"

namespace {

// The length word counts bytes, not characters, low byte first: "0" becomes 02 00 00 00 30 00.
void PutText(std::vector<BYTE>* out, LPCWSTR text) {
  DWORD n = static_cast<DWORD>(wcslen(text));
  DWORD len = n * 2;
  for (int i = 0; i < 4; i++) out->push_back(static_cast<BYTE>(len >> (8 * i)));
  for (DWORD i = 0; i < n; i++) {
    out->push_back(static_cast<BYTE>(text[i] & 0xFF));
    out->push_back(static_cast<BYTE>(text[i] >> 8));
  }
}

bool IsFolder(LPCWSTR path) {
  DWORD a = GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(LPCWSTR path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// A record has no tag, so the order of these calls is the format: it must match the DMB_CFG_REC_*
// numbers. The version comes out as "V-00.01.00", ten characters with a length word of 20, and
// must stay what DmbConfigVersionOk accepts.
std::vector<BYTE> DmbBuildConfig(LPCWSTR dmb_path, LPCWSTR tpeg_path, LPCWSTR db_path) {
  WCHAR version[16];
  swprintf(version, 16, TEXT("V-%02x.%02x.%02x"), 0, 1, 0);
  std::vector<BYTE> out;
  PutText(&out, version);
  PutText(&out, TEXT("0"));
  PutText(&out, TEXT(" "));
  PutText(&out, dmb_path);
  PutText(&out, tpeg_path);
  PutText(&out, db_path);
  return out;
}

std::vector<BYTE> DmbDefaultConfig() {
  return DmbBuildConfig(DMB_DEFAULT_IMAGE, DMB_DEFAULT_TPEG_IMAGE, DMB_DEFAULT_DB);
}

// Steps over k records from the start, since only the lengths tell where the next one lies. The
// text returned points into data and lasts no longer than that buffer.
bool DmbConfigRecord(const BYTE* data, size_t size, int k, const BYTE** text, DWORD* len) {
  size_t pos = 0;
  for (int i = 0;; i++) {
    if (size - pos < 4) {
      RETAILMSG(1, (TEXT("Err -> env_set_pos : data length read err = %d\r\n"), ERROR_HANDLE_EOF));
      return false;
    }
    DWORD n = DmbLoadU32(data + pos);
    pos += 4;
    // Compared as a remainder because pos + n could wrap for a huge length; pos never passes size,
    // so the subtraction can't.
    if (size - pos < n) {
      RETAILMSG(1, (TEXT("Err -> env_read_file : insufficient read - len = %d, read = %d\r\n"), n,
                    (int)(size - pos)));
      return false;
    }
    if (i == k) {
      *text = data + pos;
      *len = n;
      return true;
    }
    pos += n;
  }
}

bool DmbConfigVersionOk(const BYTE* data, size_t size) {
  const BYTE* text = nullptr;
  DWORD len = 0;
  if (!DmbConfigRecord(data, size, DMB_CFG_REC_VERSION, &text, &len)) return false;
  // 40 bytes are 20 characters, which with the terminator fill narrow exactly.
  if (len > 40) len = 40;
  char narrow[21];
  DWORD chars = len / 2;
  for (DWORD i = 0; i < chars; i++) {
    WORD c = text[2 * i] | (text[2 * i + 1] << 8);
    // A wide character must not turn into a digit when cut to a byte: 0x0130 would otherwise read
    // as '0'.
    narrow[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  narrow[chars] = 0;
  unsigned a = 0, b = 0, c = 0;
  if (sscanf(narrow, "V-%02x.%02x.%02x", &a, &b, &c) != 3) return false;
  RETAILMSG(1, (TEXT("env_check_version - %02x.%02x.%02x\r\n"), a, b, c));
  return a == 0 && b == 1 && c == 0;
}

bool DmbConfigPath(const BYTE* data, size_t size, int k, WCHAR* out) {
  const BYTE* text = nullptr;
  DWORD len = 0;
  // The field is cleared before the search, so it is empty when the record is missing. The caller
  // must give room for DMB_PATH_BYTES.
  memset(out, 0, DMB_PATH_BYTES);
  if (!DmbConfigRecord(data, size, k, &text, &len)) return false;
  // One character of the field always stays for the terminator.
  DWORD chars = len / 2;
  if (chars > DMB_PATH_CHARS - 1) chars = DMB_PATH_CHARS - 1;
  for (DWORD i = 0; i < chars; i++) out[i] = static_cast<WCHAR>(text[2 * i] | (text[2 * i + 1] << 8));
  out[chars] = 0;
  return true;
}

BOOL DmbWriteConfig(const DMB_CTRL_INFO& ctrl) {
  std::vector<BYTE> bytes = DmbBuildConfig(ctrl.dmb_path, ctrl.tpeg_path, ctrl.db_path);
  if (!hu::SaveFileCutSafe(DMB_CFG_PATH, bytes.data(), static_cast<DWORD>(bytes.size()))) {
    RETAILMSG(1, (TEXT("Err -> open_env_file : err = %d\r\n"), GetLastError()));
    return FALSE;
  }
  return TRUE;
}

BOOL DmbLoadConfig(DMB_CTRL_INFO* ctrl) {
  std::vector<BYTE> bytes;
  auto whole = [](const BYTE* d, DWORD n) { return DmbConfigVersionOk(d, n); };
  bool ok = false;
  // The first try comes without a pause, so the pauses add up to one second at most.
  for (int attempt = 0; attempt < 11 && !ok; attempt++) {
    if (attempt) Sleep(100);
    if (hu::LoadFileCutSafe(DMB_CFG_PATH, &bytes, whole)) {
      ok = true;
      break;
    }
    // The default bytes stay in the buffer, so the paths below come from what was just saved
    // without reading it back.
    bytes = DmbDefaultConfig();
    if (hu::SaveFileCutSafe(DMB_CFG_PATH, bytes.data(), static_cast<DWORD>(bytes.size()))) {
      ok = true;
    } else {
      RETAILMSG(1, (TEXT("Err -> env_make_default_file : err = %d\r\n"), GetLastError()));
    }
  }
  if (!ok) {
    RETAILMSG(1, (TEXT("Err -> env_check_dmb_info_file time out\r\n")));
    return FALSE;
  }

  bool rewrite = false;
  memset(ctrl->db_path, 0, sizeof(ctrl->db_path));
  memset(ctrl->dmb_path, 0, sizeof(ctrl->dmb_path));
  memset(ctrl->tpeg_path, 0, sizeof(ctrl->tpeg_path));
  // A channel file that doesn't exist yet is accepted here, because the start-up load makes one.
  // The boot image below must already exist, as nothing in the driver creates it.
  if (!DmbConfigPath(bytes.data(), bytes.size(), DMB_CFG_REC_DB, ctrl->db_path) || !ctrl->db_path[0] ||
      IsFolder(ctrl->db_path)) {
    _snwprintf(ctrl->db_path, ARRAYSIZE(ctrl->db_path), TEXT("%s"), DMB_DEFAULT_DB);
    rewrite = true;
  } else {
    DWORD a = GetFileAttributes(ctrl->db_path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
      // The driver rewrites this file itself, so the read-only bit is taken off and the other
      // attributes stay.
      SetFileAttributes(ctrl->db_path, a & ~FILE_ATTRIBUTE_READONLY);
    }
  }
  if (!DmbConfigPath(bytes.data(), bytes.size(), DMB_CFG_REC_IMAGE, ctrl->dmb_path) ||
      !Exists(ctrl->dmb_path) || IsFolder(ctrl->dmb_path)) {
    _snwprintf(ctrl->dmb_path, ARRAYSIZE(ctrl->dmb_path), TEXT("%s"), DMB_DEFAULT_IMAGE);
    rewrite = true;
  }
  RETAILMSG(1, (TEXT("wr_flag : %d\r\n"), rewrite ? 1 : 0));
  RETAILMSG(1, (TEXT("db_path : %s\r\n"), ctrl->db_path));
  RETAILMSG(1, (TEXT("dmb_path : %s\r\n"), ctrl->dmb_path));
  RETAILMSG(1, (TEXT("tpeg_path : %s\r\n"), ctrl->tpeg_path));
  // A failed rewrite is only logged: the paths in ctrl are already filled, and the next start goes
  // through the same fallback.
  if (rewrite) DmbWriteConfig(*ctrl);
  return TRUE;
}

void DmbRegWriteString(LPCWSTR name, LPCWSTR text) {
  HKEY key;
  LONG r = RegOpenKeyEx(HKEY_LOCAL_MACHINE, DMB_REG_KEY, 0, 0, &key);
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> reg_open_dmb_key - open fail - err_val = %d\r\n"), r));
    return;
  }
  r = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                    static_cast<DWORD>(wcslen(text) * 2));
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> reg_write_key_value - RegSetValueEx - %s, err_val = %d\r\n"), name, r));
  }
  RegCloseKey(key);
}

void DmbRegWriteDword(LPCWSTR name, DWORD value) {
  HKEY key;
  LONG r = RegOpenKeyEx(HKEY_LOCAL_MACHINE, DMB_REG_KEY, 0, 0, &key);
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> reg_open_dmb_key - open fail - err_val = %d\r\n"), r));
    return;
  }
  r = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  if (r != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("Err -> reg_write_key_value - RegSetValueEx - %s, err_val = %d\r\n"), name, r));
  }
  RegCloseKey(key);
}
