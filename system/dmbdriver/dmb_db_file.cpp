/*
 * Converts channel lists to file bytes and back, and does the disk work around that. Reading
 * checks the version text, then takes header, ensembles, services and components in turn, the
 * counts in the records driving the loops, and afterwards sets the counts from what was really
 * read. Writing goes the other way from copies of the records, filling in counts and reference
 * tokens before each record is sealed. Saving the last service is a splice: a new header is put in
 * front of the ensemble bytes already on disk. The start-up load ties these together and replaces
 * a file it can't use.
 */
#include "dmb_db_file.h"

#include <algorithm>

#include <stdio.h>
#include <string.h>

#include <string>

#include "hu/cut_safe_save.h"

namespace {

// How much of the version text the reader looks at.
const DWORD kVersionTextMax = 80;

void PutU32(std::vector<BYTE>* out, DWORD v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Takes the record by value because sealing changes it. The fields must be final before the call,
// since the sum covers them. The struct's bytes go out as they lie, so a change to a record's
// layout changes the file format.
template <typename R>
void PutRecord(std::vector<BYTE>* out, R rec) {
  DmbSeal(&rec);
  const BYTE* p = reinterpret_cast<const BYTE*>(&rec);
  out->insert(out->end(), p, p + sizeof(R));
}

// Reads one record at *pos with its sum checked.
template <typename R>
bool TakeRecord(const BYTE* data, size_t size, size_t* pos, R* rec) {
  if (size - *pos < sizeof(R)) {
    RETAILMSG(1, (TEXT("Err -> cfg_read_info - insufficient read data - %d\r\n"), (int)(size - *pos)));
    return false;
  }
  // Copied, not cast: the version text before the records can have any length, so a record may
  // start at an unaligned address.
  memcpy(rec, data + *pos, sizeof(R));
  *pos += sizeof(R);
  if (!DmbSealed(*rec)) {
    RETAILMSG(1, (TEXT("Err -> cfg_read_info - org chksum : 0x%x, cal chksum : 0x%x\r\n"),
                  reinterpret_cast<const BYTE*>(rec)[sizeof(R) - 1], DmbRecordSum(rec, sizeof(R))));
    return false;
  }
  return true;
}

}  // namespace

// The text is "DB_VER : 00.07.00", 17 characters, so the length word holds 34 and the result is 38
// bytes long.
std::vector<BYTE> DmbDbVersionBytes() {
  WCHAR text[40];
  int n = swprintf(text, 40, TEXT("%s : %02x.%02x.%02x"), TEXT("DB_VER"), 0, 7, 0);
  std::vector<BYTE> out;
  PutU32(&out, static_cast<DWORD>(n * 2));
  for (int i = 0; i < n; i++) {
    out.push_back(static_cast<BYTE>(text[i] & 0xFF));
    out.push_back(static_cast<BYTE>(text[i] >> 8));
  }
  return out;
}

bool DmbParseDbVersion(const BYTE* data, size_t size, DWORD* version) {
  if (size < 4) {
    RETAILMSG(1, (TEXT("Err -> cfg_read_version_info - db version str length - err_val = %d\r\n"),
                  ERROR_HANDLE_EOF));
    return false;
  }
  DWORD len = DmbLoadU32(data);
  // Only the first 40 characters are looked at, which keeps text and name within their 41 places.
  // Skipping the full text is left to the caller, which reads the length word again.
  if (len > kVersionTextMax) len = kVersionTextMax;
  if (size - 4 < len) {
    RETAILMSG(1, (TEXT("Err -> cfg_read_version_info - db version str - err_val = %d\r\n"), ERROR_HANDLE_EOF));
    return false;
  }
  // The text is plain ASCII when it is ours; anything else fails the parse.
  char text[kVersionTextMax / 2 + 1];
  DWORD chars = len / 2;
  for (DWORD i = 0; i < chars; i++) {
    WORD c = data[4 + 2 * i] | (data[5 + 2 * i] << 8);
    text[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  text[chars] = 0;
  char name[kVersionTextMax / 2 + 1];
  unsigned a = 0, b = 0, c = 0;
  // The three parts are hexadecimal: "00.07.00" gives 0x000700, and "00.10.00" would give
  // 0x001000. The parts are packed with the first one highest, so versions compare as plain
  // numbers.
  if (sscanf(text, "%40s : %02x.%02x.%02x", name, &a, &b, &c) != 4) return false;
  if (strcmp(name, "DB_VER") != 0) return false;
  *version = ((a & 0xFF) << 16) | ((b & 0xFF) << 8) | (c & 0xFF);
  return true;
}

// Expects an empty list, since ensembles are appended. On a bad record it returns at once with
// what was read so far, and the counts are then still those of the file.
int DmbParseDbFile(const BYTE* data, size_t size, DmbList* list) {
  DWORD version = 0;
  if (!DmbParseDbVersion(data, size, &version)) return DMB_DB_BAD_VERSION;
  // The uncut length this time: the records start after the whole text, even where the version
  // parse looked at just a part of it.
  DWORD text_len = DmbLoadU32(data);
  if (size - 4 < text_len) {
    RETAILMSG(1, (TEXT("Err -> cfg_skip_version_str - err_val : %d\r\n"), ERROR_HANDLE_EOF));
    return DMB_DB_OPEN_FAIL;
  }
  size_t pos = 4 + static_cast<size_t>(text_len);

  DMB_INFO hdr;
  if (!TakeRecord(data, size, &pos, &hdr)) {
    RETAILMSG(1, (TEXT("Err -> cfg_read_dmb_info - dmb_info read fail\r\n")));
    return DMB_DB_BAD_RECORD;
  }
  // The reference values in a file are tokens, not addresses, so they are cleared before anything
  // could follow them.
  hdr.esb_head = hdr.esb_tail = 0;
  list->hdr = hdr;
  for (DWORD e = 0; e < hdr.no_esb; e++) {
    DmbEnsemble esb;
    if (!TakeRecord(data, size, &pos, &esb.rec)) {
      RETAILMSG(1, (TEXT("Err -> cfg_read_ensemble_info - ensemble_info read fail\r\n")));
      RETAILMSG(1, (TEXT("Err -> cfg_read_dmb_info - ensemble_info read fail\r\n")));
      return DMB_DB_BAD_RECORD;
    }
    esb.rec.svc = esb.rec.next = esb.rec.prev = 0;
    if (esb.rec.no_svc == 0) {
      // An ensemble whose every channel the user deleted, as a file of an
      // older writer keeps it: it holds nothing to read, and the other
      // ensembles are still the user's.
      RETAILMSG(1, (TEXT("info -> cfg_read_ensemble_info : no service - skipped, esb_id = 0x%x\r\n"),
                    esb.rec.esb_id));
      continue;
    }
    for (DWORD s = 0; s < esb.rec.no_svc; s++) {
      DmbService svc;
      bool ok = TakeRecord(data, size, &pos, &svc.rec);
      if (ok) {
        svc.rec.cmp = 0;
        // The count comes from the file but reserves nothing ahead: one that is too large runs out
        // of bytes and ends as a bad record.
        for (DWORD c = 0; c < svc.rec.no_cmp; c++) {
          COMPONENT_INFO cmp;
          if (!TakeRecord(data, size, &pos, &cmp)) {
            RETAILMSG(1, (TEXT("Err -> cfg_read_service_info - component_info read fail\r\n")));
            RETAILMSG(1, (TEXT("       no_cmp : %d, cnt : %d\r\n"), svc.rec.no_cmp, c));
            ok = false;
            break;
          }
          svc.cmp.push_back(cmp);
        }
      } else {
        RETAILMSG(1, (TEXT("Err -> cfg_read_service_info - service_info read fail\r\n")));
      }
      if (!ok) {
        RETAILMSG(1, (TEXT("Err -> cfg_read_ensemble_info - service_info read fail\r\n")));
        RETAILMSG(1, (TEXT("       no_svc : %d, cnt : %d\r\n"), esb.rec.no_svc, s));
        RETAILMSG(1, (TEXT("Err -> cfg_read_dmb_info - ensemble_info read fail\r\n")));
        // The ensemble is kept with the services completed before the failure; the one that failed
        // is left out.
        list->esb.push_back(std::move(esb));
        return DMB_DB_BAD_RECORD;
      }
      esb.svc.push_back(std::move(svc));
    }
    list->esb.push_back(std::move(esb));
  }
  // Ensembles skipped above are no longer counted: a header naming three, one of them without
  // services, ends with two.
  list->hdr.no_esb = static_cast<WORD>(list->esb.size());
  // The counts are those of the services read, whatever the records say:
  // a count past them would name a service that is not there.
  for (DmbEnsemble& e : list->esb) DmbClassifyEnsemble(&e);
  DmbRecount(list);
  // A version newer than the current one also counts as OK; just those below 0x000500 are reported
  // as old.
  return version < DMB_DB_OLDEST ? DMB_DB_OLD_VERSION : DMB_DB_OK;
}

// Reference fields carry tokens of the records' places, so that one list
// always gives the same bytes; readers never interpret them.
namespace {
// The + 1 keeps a token from being 0, which stands for "none". The first ensemble is 0xE5B00001,
// the second one's services are 0x5C000200, and the components of the first ensemble's third
// service are 0xC0001003.
DWORD EsbRef(DWORD k) { return 0xE5B00000u | (k + 1); }
DWORD SvcRef(DWORD k) { return 0x5C000000u | ((k + 1) << 8); }
DWORD CmpRef(DWORD k, DWORD j) { return 0xC0000000u | ((k + 1) << 12) | (j + 1); }

// An ensemble left without services is not written: the reader of an
// ensemble record expects its services to follow.
bool Written(const DmbEnsemble& esb) { return !esb.svc.empty(); }

DWORD WrittenEnsembles(const DmbList& list) {
  DWORD n = 0;
  for (const DmbEnsemble& esb : list.esb) n += Written(esb) ? 1 : 0;
  return n;
}

// The head and tail tokens and the count cover written ensembles only; the other fields are taken
// over from the list's header.
DMB_INFO HeaderRecord(const DmbList& list) {
  DMB_INFO hdr = list.hdr;
  DWORD n = WrittenEnsembles(list);
  hdr.no_esb = static_cast<WORD>(n);
  hdr.esb_head = n ? EsbRef(0) : 0;
  hdr.esb_tail = n ? EsbRef(n - 1) : 0;
  return hdr;
}
}  // namespace

// k counts written ensembles, not places in the list, so the links close over the ones left out.
// With three ensembles and the middle one empty, n is 2: the first gets next 0xE5B00002 and the
// last gets prev 0xE5B00001.
std::vector<BYTE> DmbBuildDbFile(const DmbList& list) {
  std::vector<BYTE> out = DmbDbVersionBytes();
  PutRecord(&out, HeaderRecord(list));
  DWORD k = 0;
  DWORD n = WrittenEnsembles(list);
  for (const DmbEnsemble& esb : list.esb) {
    if (!Written(esb)) continue;
    // The record is copied so that the const list stays as it is, and the count is that of the
    // vector, whatever the record says.
    ENSEMBLE_INFO e = esb.rec;
    e.no_svc = static_cast<WORD>(esb.svc.size());
    e.svc = esb.svc.empty() ? 0 : SvcRef(k);
    e.next = k + 1 < n ? EsbRef(k + 1) : 0;
    e.prev = k ? EsbRef(k - 1) : 0;
    PutRecord(&out, e);
    DWORD j = 0;
    for (const DmbService& s : esb.svc) {
      SERVICE_INFO r = s.rec;
      r.no_cmp = static_cast<WORD>(s.cmp.size());
      r.cmp = s.cmp.empty() ? 0 : CmpRef(k, j);
      PutRecord(&out, r);
      for (const COMPONENT_INFO& c : s.cmp) PutRecord(&out, c);
      j++;
    }
    k++;
  }
  return out;
}

int DmbReadDbFile(LPCWSTR path, DmbList* list) {
  std::vector<BYTE> bytes;
  // A leftover of a cut save is taken only when it parses whole.
  auto whole = [](const BYTE* d, DWORD n) {
    // Parsed into a list of its own, so a rejected copy leaves nothing in the caller's list. An
    // accepted file is parsed a second time at the end.
    DmbList probe;
    int r = DmbParseDbFile(d, n, &probe);
    return r == DMB_DB_OK || r == DMB_DB_OLD_VERSION;
  };
  if (!hu::LoadFileCutSafe(path, &bytes, whole)) {
    // Taken before the log call, which could change it.
    DWORD err = GetLastError();
    if (err != ERROR_INVALID_DATA) {
      RETAILMSG(1, (TEXT("Err -> cfg_open_db_file - path = %s, err_val = %d\r\n"), path, err));
      return DMB_DB_OPEN_FAIL;
    }
    // Only damaged copies: the target's own bytes tell what is wrong.
    HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      RETAILMSG(1, (TEXT("Err -> cfg_open_db_file - path = %s, err_val = %d\r\n"), path, GetLastError()));
      return DMB_DB_OPEN_FAIL;
    }
    DWORD size = GetFileSize(h, nullptr);
    bytes.resize(size == INVALID_FILE_SIZE ? 0 : size);
    DWORD got = 0;
    if (!bytes.empty() && !ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    // Cut to what was really read, so a short read isn't parsed with zeros at its end. An empty
    // buffer then comes out as DMB_DB_BAD_VERSION.
    bytes.resize(got);
    CloseHandle(h);
  }
  return DmbParseDbFile(bytes.data(), bytes.size(), list);
}

int DmbWriteDbFile(LPCWSTR path, const DmbList& list) {
  std::vector<BYTE> bytes = DmbBuildDbFile(list);
  if (!hu::SaveFileCutSafe(path, bytes.data(), static_cast<DWORD>(bytes.size()))) {
    RETAILMSG(1, (TEXT("Err -> cfg_write_info - err_val = %d\r\n"), GetLastError()));
    RETAILMSG(1, (TEXT("Err -> cfg_write_dmb_info - dmb_info write fail\r\n")));
    return 1;
  }
  return 0;
}

// Changes made to the list in memory but not saved stay unsaved: the ensemble bytes are copied
// from the old file unparsed, and the header is made to fit them.
int DmbWriteLastService(LPCWSTR path, const DmbList& list) {
  std::vector<BYTE> old;
  if (!hu::LoadFileCutSafe(path, &old)) {
    RETAILMSG(1, (TEXT("Err -> cfg_open_db_file - path = %s, err_val = %d\r\n"), path, GetLastError()));
    RETAILMSG(1, (TEXT("Err -> cfg_write_last_service\r\n")));
    return 1;
  }
  DWORD version = 0;
  // Checked before the end of the text is computed, as the splice below cuts the old bytes there.
  if (old.size() < 4 || old.size() - 4 < DmbLoadU32(old.data())) {
    RETAILMSG(1, (TEXT("Err -> cfg_write_last_service\r\n")));
    return 1;
  }
  size_t old_text_end = 4 + static_cast<size_t>(DmbLoadU32(old.data()));
  std::vector<BYTE> out;
  if (DmbParseDbVersion(old.data(), old.size(), &version) && version == DMB_DB_VERSION) {
    out.assign(old.begin(), old.begin() + old_text_end);
  } else {
    out = DmbDbVersionBytes();
  }
  DMB_INFO hdr = HeaderRecord(list);
  // The ensembles that follow are the file's own: its count of them stays,
  // and the header counts their services, not those of the list in memory
  // (a channel deleted there and not saved is still in the file).
  if (old.size() >= old_text_end + sizeof(DMB_INFO)) {
    DMB_INFO was;
    memcpy(&was, old.data() + old_text_end, sizeof(was));
    // The raw count is needed, not the parsed one: parsing drops ensembles without services, yet
    // their records are still among the bytes copied below.
    hdr.no_esb = was.no_esb;
  }
  DmbList file;
  int parsed = DmbParseDbFile(old.data(), old.size(), &file);
  // When the old file doesn't parse, the totals of the list in memory stay in the header.
  if (parsed == DMB_DB_OK || parsed == DMB_DB_OLD_VERSION) {
    hdr.total_vs_num = file.hdr.total_vs_num;
    hdr.total_as_num = file.hdr.total_as_num;
    hdr.total_ds_num = file.hdr.total_ds_num;
  }
  PutRecord(&out, hdr);
  if (old.size() > old_text_end + sizeof(DMB_INFO)) {
    out.insert(out.end(), old.begin() + old_text_end + sizeof(DMB_INFO), old.end());
  }
  if (!hu::SaveFileCutSafe(path, out.data(), static_cast<DWORD>(out.size()))) {
    RETAILMSG(1, (TEXT("Err -> cfg_write_last_service - dmb_info write fail\r\n")));
    return 1;
  }
  return 0;
}

// Such a file has no header record, so reading it gives DMB_DB_BAD_RECORD. At start-up that leads
// to an empty list and the same file written again.
int DmbMakeDbFile(LPCWSTR path) {
  std::vector<BYTE> bytes = DmbDbVersionBytes();
  if (!hu::SaveFileCutSafe(path, bytes.data(), static_cast<DWORD>(bytes.size()))) {
    RETAILMSG(1, (TEXT("Err -> cfg_make_db_file - err_val = %d\r\n"), GetLastError()));
    return 1;
  }
  return 0;
}

// Whatever the result, the list can be used afterwards: whole, or emptied of what a failed parse
// left in it.
int DmbLoadStartDatabase(LPCWSTR path, DmbList* list) {
  int r = DmbReadDbFile(path, list);
  if (r == DMB_DB_OK) return r;
  if (r == DMB_DB_OLD_VERSION) {
    DmbTpegCount(list);
    return r;
  }
  RETAILMSG(1, (TEXT("make default sys_info\r\n")));
  // This must come before the new file is made, which replaces the damaged one under the same
  // path.
  DmbKeepDamagedFile(path);
  DmbDestroyList(list);
  DmbMakeDbFile(path);
  return r;
}

void DmbKeepDamagedFile(LPCWSTR path) {
  if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return;
  // A file of the version text alone is an empty database in the making:
  // nothing of it would be lost.
  HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    std::vector<BYTE> version = DmbDbVersionBytes();
    // One byte more than the version text is asked for: getting exactly 38 bytes shows that the
    // file ends there, while 39 mean that more follows.
    std::vector<BYTE> head(version.size() + 1);
    DWORD got = 0;
    BOOL ok = ReadFile(f, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    CloseHandle(f);
    if (ok && got == version.size() && std::equal(version.begin(), version.end(), head.begin())) return;
  }
  std::u16string bad(reinterpret_cast<const char16_t*>(path));
  bad += u".bad";
  // FALSE lets the copy replace an earlier .bad file, so the latest damaged file is the one kept.
  if (CopyFile(path, reinterpret_cast<LPCWSTR>(bad.c_str()), FALSE)) {
    hu::FlushFolderOf(reinterpret_cast<LPCWSTR>(bad.c_str()));
    RETAILMSG(1, (TEXT("Info -> damaged channel file kept as %s\r\n"), bad.c_str()));
  } else {
    RETAILMSG(1, (TEXT("Err -> damaged channel file not kept - %s, err_val = %d\r\n"), path, GetLastError()));
  }
}
