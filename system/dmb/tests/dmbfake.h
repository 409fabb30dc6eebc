// dmbfake: a stand-in for DMB0: that the device host of a test loads under
// the same name. It answers from a script the test fills (status words,
// level reports, labels, the database path, a failed open) and records each
// call with its input and lengths. Where the script says nothing it answers
// as the driver does: the same refusals, output sizes and counts.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct DmbFakeCall {
  DWORD code;
  std::vector<BYTE> in;
  DWORD in_len;
  DWORD out_len;
};

struct DmbFakeLevel {
  DWORD level;
  DWORD flags;
  DWORD tuning_state;
};

struct DmbFakeScript {
  std::mutex lock;
  DWORD sys_flag = 0;
  DWORD boot_err = 0;
  bool status_fails = false;
  // Level reports in turn; the last one repeats. Empty: the read fails.
  std::deque<DmbFakeLevel> levels;
  std::map<std::pair<DWORD, DWORD>, std::string> service_names;  // {type, idx}
  std::map<std::pair<DWORD, DWORD>, std::string> ex_service_names;  // {esb, svc}
  std::map<DWORD, std::string> ensemble_names;
  std::u16string db_path;
  DWORD open_error = 0;  // non-zero: DMB_Open fails with it
  std::map<DWORD, BOOL> results;  // by code; default TRUE
  // What a read of context {type, offset} gives; a missing one fails (-1,
  // error 87).
  std::map<std::pair<DWORD, DWORD>, std::vector<BYTE>> contexts;
  DWORD hwnd = 0;  // the window of the last SET_HWND
  DWORD dls_length = 0;  // texts in the DLS queue
  DWORD last_service[3] = {0, 0, 0};  // type, index, count
  std::map<DWORD, DWORD> service_number;  // by type
  std::map<DWORD, DWORD> last_index;      // by type
  std::vector<DmbFakeCall> calls;
  // Writes of context {type, offset}, in turn; with `write_fails` each
  // write fails.
  std::vector<std::pair<std::pair<DWORD, DWORD>, std::vector<BYTE>>> writes;
  bool write_fails = false;
  bool read_fails = false;  // each read fails (-1), as with a handle gone
  bool direct = false;      // in direct mode (44 enters, 45 leaves)
  // Output of a code by {code, first input word (0 without input)}, in
  // turn; the last one repeats.
  std::map<std::pair<DWORD, DWORD>, std::deque<std::vector<BYTE>>> replies;
  int inits = 0;  // DMB_Init calls: a load, or a reload
  int opens = 0;  // DMB_Open calls, failed ones included
};

extern "C" DmbFakeScript* DmbFakeControl();
// Posts the driver's notice {code, lparam} to the window set last, as the
// driver's main task does. False when none is set.
extern "C" BOOL DmbFakeNotify(DWORD code, DWORD lparam);
