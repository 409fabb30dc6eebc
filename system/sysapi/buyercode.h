// The per-edition and per-region tables, compiled into every program that
// reads them. A row of a BUYERCODE_ table is an edition index (what
// GetBuyerCode(1) returns); a row of an LCID_ table is a region number (what
// GetLCIDNumber returns).
#pragma once

#include <windows.h>

#include "sysapidef.h"

// The two members are chosen independently, so an edition may have both, one or neither: edition 1
// is {1, 2}, edition 0 is {1, 0} and edition 13 is {0, 0}.
typedef struct {
  // 0 stands for no TV. The values 1 to 4 found in the table each go with a file group of
  // APP_FILE_LIST, so a new kind that brings its own files needs a group there too.
  BYTE TV_KIND;      // TV_KIND_...
  // 0 stands for no partner program; 1 goes with APP_FILES_INTERNET and 2 with APP_FILES_FENWATCH.
  BYTE PARTNER_APP;  // PARTNER_APP_...
} BUYERCODE_FEATURE;
// Two BYTE members leave no padding. Widening one of them to DWORD would make the struct 8 bytes
// and stop the build here.
static_assert(sizeof(BUYERCODE_FEATURE) == 2, "BUYERCODE_FEATURE is 2 bytes");

// What an iPod is told about the accessory.
typedef struct {
  // NULL, like the other two members, in the row after the last edition, so a reader that may
  // index with BUYERCODE_COUNT has to test it before using it as a string.
  LPCSTR pszProduct;
  LPCSTR pszMaker;
  // The one member that varies between editions; product and maker are the same text in every
  // named row.
  LPCSTR pszModel;
} BUYERCODE_ACCESSORY_INFO;

// The edition's navigation program. The folder ends with a backslash: the
// navigation library's path is the folder followed by its file name.
typedef struct {
  // Code that joins folder and file name adds no separator of its own, so a row without the final
  // backslash would give a path such as \SDMMC Card\LumoLumo.exe.
  LPCWSTR pszCardFolder;
  // Not enough to tell editions apart: the Thai, Russian and Malaysian rows share Roamwise.exe and
  // the same folder, and differ in the window title alone.
  LPCWSTR pszExeName;
  // Each title used in BUYERCODE_NAVAPPS is also listed in NAVI_WINDOW_TITLES. A new title belongs
  // in both places, or a search that is not given it will miss the window.
  LPCWSTR pszWindowTitle;
} BUYERCODE_NAVAPP;

// One row per region, not per edition: editions 20, 21 and 22 share the row of region 7. Index it
// with GetLCIDNumber, not with GetBuyerCode(1).
typedef struct {
  DWORD RADIO_REGION;
  // The table holds 0, 0x10 or 0x20 here, independent of RADIO_REGION: regions 0 and 21 both have
  // radio region 3 but different flags.
  DWORD RADIO_FLAGS;
} LCID_RADIO_INFO;

// A view of one of the name arrays below. It owns nothing, and the arrays have static storage, so
// the pointer stays valid for the life of the program.
typedef struct {
  // The sole limit of the list, because the arrays have no NULL at their end.
  DWORD dwCount;
  const LPCWSTR* ppszFiles;
} APP_FILE_GROUP;

// ---- Editions ---------------------------------------------------------------

inline constexpr LPCWSTR BUYERCODE_NAMES[BUYERCODE_COUNT] = {
    TEXT("BUYERCODE_00_USA_KVO"),                // 0
    TEXT("BUYERCODE_00_USA_KVO_FENWATCH"),       // 1
    TEXT("BUYERCODE_00_USA_VOXA"),               // 2
    TEXT("BUYERCODE_00_USA_VOXA_SAT"),           // 3
    TEXT("BUYERCODE_01_KOREA_KVO"),              // 4
    TEXT("BUYERCODE_01_KOREA_DEALER"),           // 5
    TEXT("BUYERCODE_01_KOREA_OEM_DEALER"),       // 6
    TEXT("BUYERCODE_01_KOREA_KVO_TPEG"),         // 7
    TEXT("BUYERCODE_01_KOREA_DEALER_TPEG"),      // 8
    TEXT("BUYERCODE_01_KOREA_OEM_CAN"),          // 9
    TEXT("BUYERCODE_01_KOREA_VOXA"),             // 10
    TEXT("BUYERCODE_01_KOREA_OEM"),              // 11
    TEXT("BUYERCODE_01_KOREA_OEM_PLUS"),         // 12
    TEXT("BUYERCODE_02_THAILAND_KVO"),           // 13
    TEXT("BUYERCODE_02_THAILAND_KVO_TV"),        // 14
    TEXT("BUYERCODE_03_RUSSIA_KVO_INTERNET"),    // 15
    TEXT("BUYERCODE_03_RUSSIA_KVO_TV"),          // 16
    TEXT("BUYERCODE_04_EUROPE_KVO_TV"),          // 17
    TEXT("BUYERCODE_05_CHINA_KVO"),              // 18
    TEXT("BUYERCODE_06_TURKEY_KVO_DVBT"),        // 19
    TEXT("BUYERCODE_07_ARABIA_KVO"),             // 20
    TEXT("BUYERCODE_07_ARABIA_KVO_TV"),          // 21
    TEXT("BUYERCODE_07_ARABIA_VOXA"),            // 22
    TEXT("BUYERCODE_08_ISRAEL_KVO"),             // 23
    TEXT("BUYERCODE_08_ISRAEL_DEALER"),          // 24
    TEXT("BUYERCODE_09_BRAZIL_KVO"),             // 25
    TEXT("BUYERCODE_09_BRAZIL_DEALER"),          // 26
    TEXT("BUYERCODE_10_AUSTRALIA_KVO_DVBT"),     // 27
    TEXT("BUYERCODE_11_MEXICO_KVO_TV"),          // 28
    TEXT("BUYERCODE_12_MALAYSIA_KVO"),           // 29
    TEXT("BUYERCODE_13_POLAND_KVO_TV"),          // 30
    TEXT("BUYERCODE_14_SOUTHAFRICA_KVO"),        // 31
    TEXT("BUYERCODE_15_CANADA_KVO"),             // 32
};

// Rows pair with BUYERCODE_NAMES by position and are not sorted (0x142 comes before 0x110), so a
// search must be linear. The digits above the low byte repeat the two digits of the name as hex
// digits: edition 27, named 10, has 0x1000, whose upper part is 0x10 = 16, and edition 32 has 0x15
// = 21, the last LCID_ row. This is why region rows 10 to 15 are never selected. The closing 0
// equals the code of edition 0, so a code of 0 does not tell an unknown edition from that one.
inline constexpr DWORD BUYERCODE_CODES[BUYERCODE_COUNT + 1] = {
    0x000, 0x001, 0x022, 0x023, 0x100, 0x101, 0x142, 0x110, 0x111, 0x112, 0x120,
    0x140, 0x141, 0x200, 0x201, 0x300, 0x301, 0x400, 0x500, 0x600, 0x700, 0x701,
    0x722, 0x800, 0x801, 0x900, 0x901, 0x1000, 0x1100, 0x1200, 0x1300, 0x1400, 0x1500,
    0,
};

// The last row is zero: an edition that is not known has no TV and no
// partner program.
inline constexpr BUYERCODE_FEATURE BUYERCODE_FEATURES[BUYERCODE_COUNT + 1] = {
    {1, 0}, {1, 2}, {0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0},
    {2, 0}, {2, 0}, {0, 0}, {3, 0}, {3, 1}, {3, 0}, {3, 0}, {0, 0}, {4, 0}, {0, 0}, {3, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 0}, {3, 0}, {0, 0}, {3, 0}, {0, 0}, {0, 0},
    {0, 0},
};

// The row of `index`, or the zero row for an index that names no edition
// (an edition index read from a card or another program).
inline const BUYERCODE_FEATURE& BuyerCodeFeatures(DWORD index) {
  // The index is unsigned, so a -1 converted to DWORD becomes 0xFFFFFFFF, fails the comparison and
  // lands on the zero row like any other value that is too large. Index 1 gives {1, 2}. The
  // reference points into the static table and may be kept.
  return BUYERCODE_FEATURES[index < BUYERCODE_COUNT ? index : BUYERCODE_COUNT];
}

// The Bluetooth local name (at most 16 characters).
inline constexpr LPCSTR BUYERCODE_MODELS[BUYERCODE_COUNT + 1] = {
    "KVO HU800 US", "KVO HU800 US", "KVO HU800 US", "KVO HU800 US",                  // 0-3
    "KVO HU800 KR", "KVO HU800 KR", "KVO HU800 KR", "KVO HU800 KR", "KVO HU800 KR",  // 4-8
    "KVO HU800 KR", "KVO HU800 KR", "KVO HU800 KR", "KVO HU800 KR",                  // 9-12
    "KVO HU800 TH", "KVO HU800 TH", "KVO HU800 RU", "KVO HU800 RU",                  // 13-16
    "KVO HU800 EU", "KVO HU800 CN", "KVO HU800 TR",                                  // 17-19
    "KVO HU800 AR", "KVO HU800 AR", "KVO HU800 AR", "KVO HU800 IL", "KVO HU800 IL",  // 20-24
    "KVO HU800 BR", "KVO HU800 BR", "KVO HU800 AU", "KVO HU800 MX", "KVO HU800 MY",  // 25-29
    "KVO HU800 PL", "KVO HU800 ZA", "KVO HU800 CA",                                  // 30-32
    NULL,
};

// Keeps the two constant texts in one place. It is undefined again after the table, so files that
// include this header do not see it.
#define BUYERCODE_ACCESSORY_ROW(model) {"KVO Head Unit", "KVO", model}
// Same row order as BUYERCODE_MODELS, but the model is spelled differently (HU800-KR here, KVO
// HU800 KR there), so neither text can stand in for the other.
inline constexpr BUYERCODE_ACCESSORY_INFO BUYERCODE_ACCESSORY[BUYERCODE_COUNT + 1] = {
    BUYERCODE_ACCESSORY_ROW("HU800-US"), BUYERCODE_ACCESSORY_ROW("HU800-US"),  // 0-1
    BUYERCODE_ACCESSORY_ROW("HU800-US"), BUYERCODE_ACCESSORY_ROW("HU800-US"),  // 2-3
    BUYERCODE_ACCESSORY_ROW("HU800-KR"), BUYERCODE_ACCESSORY_ROW("HU800-KR"),  // 4-5
    BUYERCODE_ACCESSORY_ROW("HU800-KR"), BUYERCODE_ACCESSORY_ROW("HU800-KR"),  // 6-7
    BUYERCODE_ACCESSORY_ROW("HU800-KR"), BUYERCODE_ACCESSORY_ROW("HU800-KR"),  // 8-9
    BUYERCODE_ACCESSORY_ROW("HU800-KR"), BUYERCODE_ACCESSORY_ROW("HU800-KR"),  // 10-11
    BUYERCODE_ACCESSORY_ROW("HU800-KR"), BUYERCODE_ACCESSORY_ROW("HU800-TH"),  // 12-13
    BUYERCODE_ACCESSORY_ROW("HU800-TH"), BUYERCODE_ACCESSORY_ROW("HU800-RU"),  // 14-15
    BUYERCODE_ACCESSORY_ROW("HU800-RU"), BUYERCODE_ACCESSORY_ROW("HU800-EU"),  // 16-17
    BUYERCODE_ACCESSORY_ROW("HU800-CN"), BUYERCODE_ACCESSORY_ROW("HU800-TR"),  // 18-19
    BUYERCODE_ACCESSORY_ROW("HU800-AR"), BUYERCODE_ACCESSORY_ROW("HU800-AR"),  // 20-21
    BUYERCODE_ACCESSORY_ROW("HU800-AR"), BUYERCODE_ACCESSORY_ROW("HU800-IL"),  // 22-23
    BUYERCODE_ACCESSORY_ROW("HU800-IL"), BUYERCODE_ACCESSORY_ROW("HU800-BR"),  // 24-25
    BUYERCODE_ACCESSORY_ROW("HU800-BR"), BUYERCODE_ACCESSORY_ROW("HU800-AU"),  // 26-27
    BUYERCODE_ACCESSORY_ROW("HU800-MX"), BUYERCODE_ACCESSORY_ROW("HU800-MY"),  // 28-29
    BUYERCODE_ACCESSORY_ROW("HU800-PL"), BUYERCODE_ACCESSORY_ROW("HU800-ZA"),  // 30-31
    BUYERCODE_ACCESSORY_ROW("HU800-CA"),                                        // 32
    {NULL, NULL, NULL},
};
#undef BUYERCODE_ACCESSORY_ROW

// Standard time-zone key names.
inline constexpr LPCWSTR BUYERCODE_TIMEZONES[BUYERCODE_COUNT + 1] = {
    TEXT("Pacific Standard Time"),           // 0
    TEXT("Pacific Standard Time"),           // 1
    TEXT("Pacific Standard Time"),           // 2
    TEXT("Pacific Standard Time"),           // 3
    TEXT("Korea Standard Time"),             // 4
    TEXT("Korea Standard Time"),             // 5
    TEXT("Korea Standard Time"),             // 6
    TEXT("Korea Standard Time"),             // 7
    TEXT("Korea Standard Time"),             // 8
    TEXT("Korea Standard Time"),             // 9
    TEXT("Korea Standard Time"),             // 10
    TEXT("Korea Standard Time"),             // 11
    TEXT("Korea Standard Time"),             // 12
    TEXT("SE Asia Standard Time"),           // 13
    TEXT("SE Asia Standard Time"),           // 14
    TEXT("Russian Standard Time"),           // 15
    TEXT("Russian Standard Time"),           // 16
    TEXT("W. Europe Standard Time"),         // 17
    TEXT("China Standard Time"),             // 18
    TEXT("Turkey Standard Time"),            // 19
    TEXT("Arabian Standard Time"),           // 20
    TEXT("Arabian Standard Time"),           // 21
    TEXT("Arabian Standard Time"),           // 22
    TEXT("Israel Standard Time"),            // 23
    TEXT("Israel Standard Time"),            // 24
    TEXT("E. South America Standard Time"),  // 25
    TEXT("E. South America Standard Time"),  // 26
    TEXT("AUS Eastern Standard Time"),       // 27
    TEXT("Central Standard Time (Mexico)"),  // 28
    TEXT("Singapore Standard Time"),         // 29
    TEXT("Central European Standard Time"),  // 30
    TEXT("South Africa Standard Time"),      // 31
    TEXT("Eastern Standard Time"),           // 32
    NULL,
};

// The literal's doubled backslashes are single ones in the text. Windows CE has no drive letters,
// so the storage card is a folder under the root. Used by editions 0-3, 25-28 and 32.
#define NAVAPP_WAYFELL {TEXT("\\SDMMC Card\\Wayfell\\"), TEXT("WayfellShell.exe"), TEXT("Wayfell")}
// Shared by editions 4 to 12, so a change here reaches all nine of them.
#define NAVAPP_LUMO {TEXT("\\SDMMC Card\\Lumo\\"), TEXT("Lumo.exe"), TEXT("Lumo")}
// This row and the next two must keep the same folder and program name as long as they describe
// one program under different titles.
#define NAVAPP_ROAMWISE_THAI {TEXT("\\SDMMC Card\\Roamwise\\"), TEXT("Roamwise.exe"), TEXT("Roamwise_Thai")}
#define NAVAPP_ROAMWISE_RUSSIA {TEXT("\\SDMMC Card\\Roamwise\\"), TEXT("Roamwise.exe"), TEXT("Roamwise_Russia")}
#define NAVAPP_ROAMWISE_MALAYSIA {TEXT("\\SDMMC Card\\Roamwise\\"), TEXT("Roamwise.exe"), TEXT("Roamwise_Malaysia")}
// A program with its own folder, file name and title, separate from the Roamwise rows above; it
// serves editions 17, 19-24, 30 and 31.
#define NAVAPP_ROAMWISE2 {TEXT("\\SDMMC Card\\Roamwise2\\"), TEXT("Roamwise2.exe"), TEXT("Roamwise2")}
// The title contains a space and capitals, unlike the folder and the file name, so it cannot be
// derived from them. Used by edition 18.
#define NAVAPP_KORVATHE {TEXT("\\SDMMC Card\\Korvathe\\"), TEXT("KorvatheNavi.exe"), TEXT("KORVATHE NAVI")}
// Unlike the tables above, this one has no extra row for an unknown edition. BUYERCODE_COUNT,
// which FindBuyerCodeRow returns when nothing matches, is therefore out of bounds here and must be
// ruled out first. GetBuyerCode(1) stays in range, since it falls back to 0, which selects the
// Wayfell row.
inline constexpr BUYERCODE_NAVAPP BUYERCODE_NAVAPPS[BUYERCODE_COUNT] = {
    NAVAPP_WAYFELL,           NAVAPP_WAYFELL,           NAVAPP_WAYFELL,    NAVAPP_WAYFELL,    // 0-3
    NAVAPP_LUMO,              NAVAPP_LUMO,              NAVAPP_LUMO,       NAVAPP_LUMO,       // 4-7
    NAVAPP_LUMO,              NAVAPP_LUMO,              NAVAPP_LUMO,       NAVAPP_LUMO,       // 8-11
    NAVAPP_LUMO,              NAVAPP_ROAMWISE_THAI,     NAVAPP_ROAMWISE_THAI,                 // 12-14
    NAVAPP_ROAMWISE_RUSSIA,   NAVAPP_ROAMWISE_RUSSIA,   NAVAPP_ROAMWISE2,  NAVAPP_KORVATHE,   // 15-18
    NAVAPP_ROAMWISE2,         NAVAPP_ROAMWISE2,         NAVAPP_ROAMWISE2,  NAVAPP_ROAMWISE2,  // 19-22
    NAVAPP_ROAMWISE2,         NAVAPP_ROAMWISE2,         NAVAPP_WAYFELL,    NAVAPP_WAYFELL,    // 23-26
    NAVAPP_WAYFELL,           NAVAPP_WAYFELL,           NAVAPP_ROAMWISE_MALAYSIA,             // 27-29
    NAVAPP_ROAMWISE2,         NAVAPP_ROAMWISE2,         NAVAPP_WAYFELL,                       // 30-32
};
#undef NAVAPP_WAYFELL
#undef NAVAPP_LUMO
#undef NAVAPP_ROAMWISE_THAI
#undef NAVAPP_ROAMWISE_RUSSIA
#undef NAVAPP_ROAMWISE_MALAYSIA
#undef NAVAPP_ROAMWISE2
#undef NAVAPP_KORVATHE

// The first line of an edition file as every reader takes it (text mode,
// UTF-16 with or without its byte-order mark, the line end kept); FALSE
// when the file cannot be opened or holds no line. In sysapi.
BOOL ReadBuyerCodeLine(LPCWSTR path, WCHAR line[BUYERCODE_LINE_CHARS]);
// The row whose name is exactly `line`, or BUYERCODE_COUNT. In sysapi.
DWORD FindBuyerCodeRow(const WCHAR* line);

// ---- Application files of the application-file updater ----------------------

inline constexpr LPCWSTR APP_FILES_BASE_NAMES[] = {
    TEXT("tuneplay.exe"),   TEXT("BlueTooth.exe"),   TEXT("Extern.exe"),     TEXT("notepadder.exe"),
    TEXT("photoview.exe"),  TEXT("Ipod.exe"),        TEXT("discplayer.exe"), TEXT("conductor.exe"),
    TEXT("Radio.exe"),      TEXT("backview.exe"),    TEXT("mediaplay.exe"),  TEXT("layerctl.exe"),
    TEXT("Setup.exe"),      TEXT("backstage.exe"),   TEXT("movieplay.exe"),  TEXT("audiomgr.dll"),
    TEXT("wintools.dll"),   TEXT("statusdraw.dll"),  TEXT("streamcrate.dll"), TEXT("sysapi.dll"),
    TEXT("tunerio.dll"),    TEXT("rdsengine.dll"),   TEXT("pixmill.dll"),    TEXT("clipfeeder.dll"),
    TEXT("videoin.dll"),    TEXT("logoflash.exe"),   TEXT("BuyerCode.kvo"),
};
// By TV_KIND 1 these go with editions 0, 1 and 3; edition 2 has TV_KIND 0.
inline constexpr LPCWSTR APP_FILES_SATRADIO_NAMES[] = {TEXT("sathub.exe"), TEXT("satradio.exe")};
// By PARTNER_APP 2 these go with edition 1 alone.
inline constexpr LPCWSTR APP_FILES_FENWATCH_NAMES[] = {
    TEXT("Fenwatch.exe"), TEXT("GhostFenwatch.exe"), TEXT("Fenwatch_Base.exe"), TEXT("Fenwatch.dll"),
    TEXT("tapboard.dll"),
};
// By TV_KIND 2 these go with editions 4 to 12.
inline constexpr LPCWSTR APP_FILES_DMB_NAMES[] = {
    TEXT("dmb.exe"), TEXT("dmbwatch.exe"), TEXT("skinctl.dll"), TEXT("graphwrap.dll"), TEXT("dmbdriver.dll"),
    TEXT("dv_dmb.bin"),
};
// A single name is still kept as an array, because APP_FILE_GROUP_OF takes the count from the
// array's size.
inline constexpr LPCWSTR APP_FILES_TPEG_NAMES[] = {TEXT("dv_tpeg.bin")};
inline constexpr LPCWSTR APP_FILES_DVBT_NAMES[] = {TEXT("DvbT.exe")};
// By TV_KIND 3 these go with editions 14 to 17, 21, 28 and 30.
inline constexpr LPCWSTR APP_FILES_TV_NAMES[] = {TEXT("TV.exe"), TEXT("tellyhub.exe"), TEXT("aerialkit.dll")};
inline constexpr LPCWSTR APP_FILES_INTERNET_NAMES[] = {TEXT("Internet.exe")};
inline constexpr LPCWSTR APP_FILES_VOXA_NAMES[] = {TEXT("vidframe.exe")};

// Groups of APP_FILE_LIST, in its order.
#define APP_FILES_BASE 0      // always
// The conditions are not exclusive, so groups add up: edition 1 meets those of base, SATRADIO and
// FENWATCH, edition 3 those of base, SATRADIO and VOXA.
#define APP_FILES_SATRADIO 1  // TV_KIND 1
#define APP_FILES_FENWATCH 2  // PARTNER_APP 2
#define APP_FILES_DMB 3       // TV_KIND 2
// Comes on top of the DMB group rather than in place of it, as both need TV_KIND 2.
#define APP_FILES_TPEG 4      // TV_KIND 2 and the TPEG editions
// Group numbers do not follow TV_KIND: kind 4 is group 5 and kind 3 is group 6, so one cannot be
// computed from the other.
#define APP_FILES_DVBT 5      // TV_KIND 4
#define APP_FILES_TV 6        // TV_KIND 3
#define APP_FILES_INTERNET 7  // PARTNER_APP 1
// Tested on the code from BUYERCODE_CODES, not on a feature row. The bit is set in 0x022, 0x023,
// 0x120 and 0x722, the codes of editions 2, 3, 10 and 22.
#define APP_FILES_VOXA 8      // edition code bit 0x20
#define APP_FILE_GROUP_COUNT 9

// Works on a real array only; with a pointer the division would not give the number of names. For
// APP_FILES_DMB_NAMES it yields 6.
#define APP_FILE_GROUP_OF(names) {sizeof(names) / sizeof(names[0]), names}
// Filled by position, so the order here has to match the APP_FILES_ numbers above. A new group
// needs its number, its entry at that place and a higher APP_FILE_GROUP_COUNT.
inline constexpr APP_FILE_GROUP APP_FILE_LIST[APP_FILE_GROUP_COUNT] = {
    APP_FILE_GROUP_OF(APP_FILES_BASE_NAMES),     APP_FILE_GROUP_OF(APP_FILES_SATRADIO_NAMES),
    APP_FILE_GROUP_OF(APP_FILES_FENWATCH_NAMES), APP_FILE_GROUP_OF(APP_FILES_DMB_NAMES),
    APP_FILE_GROUP_OF(APP_FILES_TPEG_NAMES),     APP_FILE_GROUP_OF(APP_FILES_DVBT_NAMES),
    APP_FILE_GROUP_OF(APP_FILES_TV_NAMES),       APP_FILE_GROUP_OF(APP_FILES_INTERNET_NAMES),
    APP_FILE_GROUP_OF(APP_FILES_VOXA_NAMES),
};
#undef APP_FILE_GROUP_OF

// ---- Regions ------------------------------------------------------------------

// ANSI code page of device texts (phonebook names, iPod texts, disc file
// names, subtitles).
inline constexpr DWORD LCID_CODEPAGES[LCID_COUNT] = {
    1252, 949, 874, 1251, 1252, 936, 1254, 1256, 1255, 1252,  // 0-9
    1252, 1252, 1252, 1252, 1252, 1252,                       // 10-15, never selected
    1252, 1252, 936, 1250, 1252, 1252,                        // 16-21
};

// Eight rows to a line for regions 0-7 and 8-15, then 16-21. Rows 10 to 15 are fillers that keep
// the later regions at their index, so they must not be removed.
inline constexpr LCID_RADIO_INFO LCID_RADIO[LCID_COUNT] = {
    {3, 0x20}, {4, 0},    {0, 0}, {0, 0x10}, {0, 0},    {0, 0},    {0, 0x10}, {7, 0},
    {0, 0x10}, {0, 0x10}, {0, 0}, {0, 0},    {0, 0},    {0, 0},    {0, 0},    {0, 0},
    {0, 0x10}, {0, 0x10}, {0, 0}, {0, 0x10}, {0, 0x10}, {3, 0x10},
};

// Nonzero for regions 0, 1, 3 and 9 only; regions 0 and 1 share the value 8.
inline constexpr DWORD LCID_TV_REGION[LCID_COUNT] = {
    8, 8, 0, 5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Rear composite-video output format (MM_CMD_SET_CVBS_FORMAT).
inline constexpr DWORD LCID_CVBS_FORMAT[LCID_COUNT] = {
    0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
};

// ---- Navigation windows ---------------------------------------------------------

// The navigation programs' window titles that FindNAVIWindow tries, in
// order, after the title it is given.
#define NAVI_WINDOW_TITLE_COUNT 11
// Holds every title of BUYERCODE_NAVAPPS and four more that no edition row uses: Roamwise_China,
// Roamwise, Lumo Navi and Wayfell Navi. Raise the count together with the list: too small a count
// does not compile, and too large a one leaves NULL entries at the end.
inline constexpr LPCWSTR NAVI_WINDOW_TITLES[NAVI_WINDOW_TITLE_COUNT] = {
    TEXT("Lumo"),           TEXT("Wayfell"),         TEXT("Roamwise2"),         TEXT("Roamwise_Thai"),
    TEXT("Roamwise_China"), TEXT("Roamwise_Russia"), TEXT("Roamwise_Malaysia"), TEXT("KORVATHE NAVI"),
    TEXT("Roamwise"),       TEXT("Lumo Navi"),       TEXT("Wayfell Navi"),
};
