// The Bluetooth window's files: the phonebook and call lists (UTF-16LE
// lines; each record is a one-space separator line and 12 lines, the newest
// first), the pairing file PairInfoList.lst and the
// module's version file BTVer.dat, with the list operations of the phonebook
// transfer, the caller lookup and the decoding of the names the module
// sends. Every file is saved whole through the cut-safe save.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

typedef std::vector<std::u16string> LINE_LIST;

#define BT_LIST_PHONEBOOK 0
#define BT_LIST_RECEIVED 1
#define BT_LIST_DIALLED 2
#define BT_LIST_MISSED 3

#define BT_USERPB_FOLDER TEXT("\\NAND Flash\\App\\appls\\UserPB\\")
#define BT_PAIRINFO_FILE TEXT("\\NAND Flash\\App\\appls\\PairInfoList.lst")
#define BT_VERSION_FILE TEXT("\\NAND Flash\\BTVer.dat")
#define BT_RECORD_LINES 12
#define BT_PAIR_LINES 14

// The path of list `which` (BT_LIST_...): the connected phone's own file
// when `address` is given, else the fixed one.
std::u16string ListPath(int which, const BYTE* address);

// Reads a list file. UTF-16LE lines; a file without any record that has
// lines is read again as text in `codepage` and converted (*converted set).
// Only whole records are kept: what a cut left of a last record, or an odd
// last byte, is dropped (logged). Returns the number of records; a missing
// file gives an empty list and -1.
int LoadListFile(LPCWSTR path, UINT codepage, LINE_LIST* lines, BOOL* converted);
// The same on a file's bytes.
int ParseListBytes(std::vector<BYTE> bytes, UINT codepage, LINE_LIST* lines, BOOL* converted);
BOOL SaveListFile(LPCWSTR path, const LINE_LIST& lines);
int CountRecords(const LINE_LIST& lines);

// A text as it goes into one line of a list file: a control character (a
// line feed would start another line) becomes a space.
std::u16string ListLineText(const std::u16string& text);

// Phonebook transfer steps on a list (the newest record at the head).
void AddEmptyRecord(LINE_LIST* lines);
// Puts `value`, as a list line, on the head record's line of placeholder
// `none`; FALSE when that line holds a value already.
BOOL FillHeadRecord(LINE_LIST* lines, const char16_t* none, const std::u16string& value);
// Drops an open record at the head (a transfer that ended inside it).
void DropHeadRecord(LINE_LIST* lines);

// The record of a phonebook number: the kind (1 mobile, 2 home, 3 office,
// 4 other) and the name, or kind 0 when the number is no record's number.
struct CALLER_MATCH {
  BYTE kind;
  std::u16string name;
};
CALLER_MATCH FindCaller(const LINE_LIST& phonebook, const std::u16string& number);

// The name bytes of a phonebook record as text: a vCard line (its charset,
// quoted-printable escapes) or plain UTF-8; escapes outside a vCard, and a
// vCard without UTF-8, use `codepage`.
std::u16string DecodeBtName(const BYTE* bytes, int length, UINT codepage);

// PairInfoList.lst: 14 lines. A missing, short or foreign file gives the
// defaults (and FALSE).
BOOL LoadPairInfo(LINE_LIST* lines);
BOOL ParsePairInfo(const std::vector<BYTE>& bytes, LINE_LIST* lines);
void DefaultPairInfo(LINE_LIST* lines);
BOOL SavePairInfo(const LINE_LIST& lines);
std::u16string PairAddressText(const BYTE* address);
// Puts the six slots' addresses (6 bytes and the module's entry number
// each) into the pairing lines; names move with
// their addresses. TRUE (and the file written) when an address changed.
BOOL UpdatePairAddresses(LINE_LIST* lines, const BYTE slots[6][7]);

// BTVer.dat: rewritten only when `version` differs from it.
BOOL CheckVersionFile(const std::u16string& version);
