// Channel files (.dmb): a version text, then the list's records as they lie
// in memory (dmb_info, each ensemble followed by its services, each service
// followed by its components), every record closed by its 8-bit sum. An
// ensemble left without services is not written, and one in an older file
// is skipped.
//
// Every write replaces the whole file through the cut-safe save, so a power
// cut leaves the old file or the new one and no old tail stays behind.
#pragma once

#include <vector>

#include "channel_list.h"

// Results of reading a channel file.
#define DMB_DB_OK 0
#define DMB_DB_OPEN_FAIL 1     // missing, unreadable, or the version text cannot be skipped
#define DMB_DB_BAD_RECORD 2    // a record short, with a wrong sum, or the list cannot be built
#define DMB_DB_BAD_VERSION 3   // no version text or not "DB_VER"
#define DMB_DB_OLD_VERSION 4   // below 00.05.00; the records were read

#define DMB_DB_VERSION 0x000700u
#define DMB_DB_OLDEST 0x000500u

// The version text of a file written now, with its length word.
std::vector<BYTE> DmbDbVersionBytes();

// Parses the version text at the start of a file: the number, or false.
bool DmbParseDbVersion(const BYTE* data, size_t size, DWORD* version);

// Reads a whole file's bytes into an empty list: a DMB_DB_* result. What
// was read before a failure stays in the list.
int DmbParseDbFile(const BYTE* data, size_t size, DmbList* list);

// The bytes of a list as a file (sums and reference values filled in).
std::vector<BYTE> DmbBuildDbFile(const DmbList& list);

// File operations on CE paths. The results of the writes are 0 or 1.
int DmbReadDbFile(LPCWSTR path, DmbList* list);
int DmbWriteDbFile(LPCWSTR path, const DmbList& list);
// Rewrites only the header record (the last service) of an existing file.
int DmbWriteLastService(LPCWSTR path, const DmbList& list);
// A file holding only the version text.
int DmbMakeDbFile(LPCWSTR path);
// The database at start-up: a whole file is kept (an old one gets its TPEG
// count again); a missing or damaged one leaves an empty list and a fresh
// file, the damaged one kept beside it. Returns the read's result.
int DmbLoadStartDatabase(LPCWSTR path, DmbList* list);
// Keeps a damaged file as "<path>.bad" before it is made anew.
void DmbKeepDamagedFile(LPCWSTR path);
