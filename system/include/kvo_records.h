// The records the programs of the unit exchange by WM_COPYDATA (codes in
// kvo_messages.h) and keep in their settings files. Fixed layouts: every
// field has the width and offset the other programs read.
#pragma once

#include <stddef.h>
#include <windows.h>

#pragma pack(push, 1)

// CD_UBAR_DATA: what the status bars show, sent by the conductor every
// second. 22 little-endian words.
typedef struct {
  DWORD hour;
  DWORD minute;
  DWORD btState;
  DWORD discState;
  DWORD sdarsType;
  DWORD rearZoneOn;
  DWORD rearSource;
  DWORD rearSpeaker;
  DWORD naviVoice;
  DWORD execute[13];  // one per source 0-12: its program runs
} UBAR_DATA;
static_assert(sizeof(UBAR_DATA) == 88, "UBAR_DATA is 88 bytes");

// CD_LED_COLOUR: the key-light colour, each 0-144 in steps of 16.
typedef struct {
  DWORD red;
  DWORD green;
  DWORD blue;
} LED_COLOUR;
static_assert(sizeof(LED_COLOUR) == 12, "LED_COLOUR is 12 bytes");

// CD_SWC_KEYS: learned[c][k] = 1 when key cell k of steering-wheel channel c
// has a learned code.
typedef struct {
  BYTE learned[2][10];
} SWC_KEY_TABLE;
static_assert(sizeof(SWC_KEY_TABLE) == 20, "SWC_KEY_TABLE is 20 bytes");

// CD_CAN_BLOCK: a vehicle-bus block, both ways between the conductor and the
// vehicle-bus updater. Only `count` bytes of `data` carry meaning.
typedef struct {
  BYTE count;
  BYTE data[255];
  BYTE extra;
} CAN_BLOCK;
static_assert(sizeof(CAN_BLOCK) == 257, "CAN_BLOCK is 257 bytes");

// CD_STATUS_TEXT: a status line for the conductor's status pop-up.
typedef struct {
  DWORD show;  // 1 show the text, 0 hide it
  WCHAR text[260];
} STATUS_TEXT;
static_assert(sizeof(STATUS_TEXT) == 524, "STATUS_TEXT is 524 bytes");

// The record of what ran at power-off, restored at power-on.
typedef struct {
  int nForeWnd;  // source in front; -1 none
  int bNavi;     // the navigation window existed
  int nAVSrc;    // last audio/video source; 0 none
} LAST_SOURCE;
static_assert(sizeof(LAST_SOURCE) == 12, "LAST_SOURCE is 12 bytes");

// CD_MAIN_SETTING: the conductor's system settings, the body of its
// settings file.
typedef struct {
  BYTE micomVersion[5];   // data of the micom's version report
  BYTE deckVersion[4];
  BYTE zero[3];
  int clockFromBroadcast;  // 12
  int rearZoneOn;          // 16
  int rearSource;          // 20: 0 radio, 1 disc, 2 iPod, 3 external video, 4 TV, 5 Bluetooth, 6 movie, 7 music
  int rearSpeaker;         // 24
  int backstageFlags;      // 28: bit 0 key beep, bit 1 rear camera, bit 2 mirror image
  int etcSettings;         // 32
  int phoneMute;           // 36
  int balance;             // 40
  int fader;               // 44
  int maxStartVolume;      // 48
  int loudness1;           // 52
  int loudness2;           // 56
  int subSpkLevelA;        // 60
  int subSpkLevelB;        // 64
  int subSpkOn;            // 68
  int naviVoice;           // 72
  int callVolume;          // 76
  int srcVolOffset[8];     // 80: 0 front, 5 movie player, 6 music player, ...
  int eqMemory;            // 112
  int ampOption;           // 116
  int brightness;          // 120
  int contrast;            // 124
  int hue;                 // 128
  int saturation;          // 132
  int dimmerDay;           // 136
  int dimmerNight;         // 140
  int dimmerAuto;          // 144
  int slideShowSeconds;    // 148
  BYTE reserved[8];        // 152
  int btAutoConnect;       // 160
  BYTE videoSystem;        // 164: 1 480 lines, 2 576 lines
  BYTE zero2[3];
} MAIN_SETTING;
static_assert(sizeof(MAIN_SETTING) == 168, "MAIN_SETTING is 168 bytes");

// CD_BT_STATUS / CD_BT_CALLER_ID: backstage's Bluetooth status, 3144 bytes.
typedef struct {
  BYTE linkState;           // 0: 2 ready without a phone, 5 and 6 a phone connected
  BYTE callState;           // 1: 0 none, 1 incoming, 2 and 3 in a call
  BYTE streamState;         // 2: 0 none, 2 playing
  BYTE reserved3[2];
  BYTE flags;               // 5: bit 0 initialised, 1 phonebook transfer, 2 auto-connect, 3 voice dial, 4 setting 'c'
  char callerNumber[32];    // 6
  WCHAR firmware[15];       // 38
  BYTE reserved68[54];
  BYTE profiles;            // 122
  BYTE event24[3];          // 123
  WCHAR phoneName[20];      // 126
  BYTE phoneAddress[6];     // 166
  WCHAR listPath[4][260];   // 172: phonebook, received, dialled, missed
  BYTE pairedRead;          // 2252
  BYTE pairedCount;         // 2253
  char pairedNames[10][20]; // 2254
  BYTE pairedSlots[6][7];   // 2454: address, the module's entry number
  BYTE reserved2496[28];
  BYTE profileResult;       // 2524
  BYTE profileConnected;    // 2525
  BYTE features[5];         // 2526
  BYTE reserved2531;
  BYTE transferState;       // 2532
  BYTE reserved2533;
  WCHAR transferText[260];  // 2534
  BYTE transferKind;        // 3054
  BYTE reserved3055;
  DWORD transferRecords;    // 3056
  BYTE callerKind;          // 3060
  BYTE reserved3061;
  WCHAR callerFound[20];    // 3062
  WCHAR callerName[20];     // 3102
  BYTE reserved3142[2];
} BT_STATUS;
static_assert(sizeof(BT_STATUS) == 3144, "BT_STATUS is 3144 bytes");
static_assert(offsetof(BT_STATUS, flags) == 5 && offsetof(BT_STATUS, firmware) == 38 &&
                  offsetof(BT_STATUS, profiles) == 122 && offsetof(BT_STATUS, phoneName) == 126 &&
                  offsetof(BT_STATUS, listPath) == 172 && offsetof(BT_STATUS, pairedRead) == 2252 &&
                  offsetof(BT_STATUS, pairedNames) == 2254 && offsetof(BT_STATUS, pairedSlots) == 2454 &&
                  offsetof(BT_STATUS, profileResult) == 2524 && offsetof(BT_STATUS, transferState) == 2532 &&
                  offsetof(BT_STATUS, transferText) == 2534 && offsetof(BT_STATUS, transferRecords) == 3056 &&
                  offsetof(BT_STATUS, callerKind) == 3060 && offsetof(BT_STATUS, callerFound) == 3062 &&
                  offsetof(BT_STATUS, callerName) == 3102,
              "BT_STATUS offsets");

// CD_DVBT_STATUS / CD_DVBT_SERVICE_STATE: backstage's DVB-T status, 16886
// bytes; three service lists of 100 entries.
typedef struct {
  BYTE type;
  BYTE reserved1;
  WORD lcn;
  WCHAR name[20];
  BYTE reserved44[10];
  BYTE pt;
  BYTE reserved55;
} DVBT_SERVICE;
static_assert(sizeof(DVBT_SERVICE) == 56, "DVBT_SERVICE is 56 bytes");
typedef struct {
  WORD stored;     // entries stored from the module's pages
  BYTE reported;   // services of the group as the module counts them
  BYTE reserved3;
  DVBT_SERVICE entries[100];
} DVBT_LIST;
static_assert(sizeof(DVBT_LIST) == 5604, "DVBT_LIST is 5604 bytes");
typedef struct {
  BYTE flags;  // bit 0 module connected, bit 1 module answering or restarting
  BYTE reserved1;
  BYTE group;  // 0 TV, 1 radio, 2 favourites
  BYTE reserved3;
  WORD index;
  WORD lcn;
  DVBT_LIST lists[3];  // 8
  BYTE uiState;        // 16820
  BYTE reserved16821;
  BYTE ready;          // 16822
  BYTE reserved16823;
  WORD value0701;      // 16824
  WCHAR version[30];   // 16826
} DVBT_STATUS;
static_assert(sizeof(DVBT_STATUS) == 16886, "DVBT_STATUS is 16886 bytes");
static_assert(offsetof(DVBT_STATUS, lists) == 8 && offsetof(DVBT_STATUS, uiState) == 16820 &&
                  offsetof(DVBT_STATUS, ready) == 16822 && offsetof(DVBT_STATUS, value0701) == 16824 &&
                  offsetof(DVBT_STATUS, version) == 16826,
              "DVBT_STATUS offsets");
// --- The deck and the GPS receiver (conductor links) ---------------------------------

// CD_DECK_COMMAND: the parameter bytes of one deck command; the frame
// carries as many leading bytes as the command takes.
typedef struct {
  BYTE param[9];
} DECK_COMMAND_PARAMS;
static_assert(sizeof(DECK_COMMAND_PARAMS) == 9, "DECK_COMMAND_PARAMS is 9 bytes");

// CD_DECK_STATE to the disc player: the latest data of every deck status,
// each in its slot (offsets below; 0xC4's ninth byte shares offset 19 with
// the first byte of 0xC5). 0xD5 is of variable length.
typedef struct {
  BYTE code;    // code of the last stored status (0xC1-0xDA)
  BYTE length;  // that frame's total length minus 2
  BYTE slot[344];
} DECK_STATE;
static_assert(sizeof(DECK_STATE) == 346, "DECK_STATE is 346 bytes");
// Offset of each status's slot in DECK_STATE; 0 for codes without one.
#define DECK_SLOT_C1 2    // command result: 0 accepted, 4 error
#define DECK_SLOT_C3 4    // 7 bytes; byte 0 low nibble: TV system
#define DECK_SLOT_CA 38   // 4 bytes: firmware version, bytes 1-3 ASCII digits
#define DECK_SLOT_CB 42   // 2 bytes: disc state
#define DECK_SLOT_CC 44   // 3 bytes: play state
#define DECK_SLOT_CD 47   // 2 bytes: disc type
#define DECK_SLOT_D2 73   // 7 bytes
#define DECK_SLOT_D5 82   // up to 255 bytes

// CD_DECK_STATE to setup: a settings status (0xC3-0xC6) and its slot's bytes.
typedef struct {
  BYTE code;
  BYTE data[9];
} DECK_SETTINGS_PACKET;
static_assert(sizeof(DECK_SETTINGS_PACKET) == 10, "DECK_SETTINGS_PACKET is 10 bytes");

// CD_GPS_POSITION and CarLocation.cfg: the last fix and position, in units
// of 1e-5 degree (negative for W and S). Longitude before latitude.
typedef struct {
  DWORD fix;  // 0 none, 1 2-D, 2 3-D
  LONG longitude;
  LONG latitude;
} GPS_POSITION;
static_assert(sizeof(GPS_POSITION) == 12, "GPS_POSITION is 12 bytes");

// ---- Rear text layer (layerctl): WM_COPYDATA codes and record ----
#define CD_REARVID_OPEN 0
#define CD_REARVID_TEXT 1
#define CD_REARVID_CLEAR 2
#define CD_REARVID_END 3
#define REARVID_TEXT_CHARS 260
typedef struct {
  WCHAR text[REARVID_TEXT_CHARS];  // zero-terminated, the rest zeros
} REARVID_TEXT;
static_assert(sizeof(REARVID_TEXT) == 520, "REARVID_TEXT is 520 bytes");

// CD_IPOD_STATUS and the other iPod records: backstage's iPod status, 5824
// bytes, little-endian, texts UTF-16 zero-terminated.
typedef struct {
  WORD formatId;
  BYTE pixelFormat;
  BYTE reserved;
  WORD width;
  WORD height;
  WORD count;       // images of the current track in that format
  DWORD times[5];   // ms into the track
} IPOD_ARTWORK_FORMAT;
typedef struct {
  BYTE written;     // 1 once AlbumArtwork.bmp holds the current track's image
  BYTE reserved;
  IPOD_ARTWORK_FORMAT format;
} IPOD_ARTWORK;
static_assert(sizeof(IPOD_ARTWORK) == 32, "IPOD_ARTWORK is 32 bytes");
typedef struct {
  WCHAR name[260];
  DWORD modelId;  // the model number is the high 16 bits
  BYTE firmware[3];
  BYTE reserved1;
  IPOD_ARTWORK artwork;  // 528
  BYTE flags;            // 560: bit 0 connected, 1 complete, 3 video, 4 USB drive, 5 line-out
  BYTE reserved2[3];
  BYTE shuffle;    // 564, 0xFF not known
  BYTE repeat;     // 565, 0xFF not known
  BYTE playState;  // 566: 0 stopped, 1 playing, 2 paused
  BYTE reserved3;
  DWORD notifyTrack;    // 568
  DWORD notifyType5;    // 572
  DWORD capabilities;   // 576
  DWORD position;       // 580, ms
  DWORD length;         // 584, ms
  DWORD trackIndex;     // 588
  WCHAR title[260];     // 592
  WCHAR artist[260];    // 1112
  WCHAR album[260];     // 1632
  BYTE listState;       // 2152: 0 top, 1 Music, 2 category list, 3 all songs, 4 Videos
  BYTE reserved4[3];
  DWORD page;           // 2156, 1-based
  DWORD pages;          // 2160
  DWORD items;          // 2164
  DWORD entries;        // 2168
  DWORD first;          // 2172
  DWORD next;           // 2176
  WCHAR statusText[260];  // 2180
  WCHAR entry[6][260];    // 2700
  DWORD reserved5;
} IPOD_STATUS;
static_assert(sizeof(IPOD_STATUS) == 5824, "IPOD_STATUS is 5824 bytes");
static_assert(offsetof(IPOD_STATUS, modelId) == 520 && offsetof(IPOD_STATUS, artwork) == 528 &&
                  offsetof(IPOD_STATUS, flags) == 560 && offsetof(IPOD_STATUS, shuffle) == 564 &&
                  offsetof(IPOD_STATUS, notifyTrack) == 568 && offsetof(IPOD_STATUS, capabilities) == 576 &&
                  offsetof(IPOD_STATUS, trackIndex) == 588 && offsetof(IPOD_STATUS, title) == 592 &&
                  offsetof(IPOD_STATUS, artist) == 1112 && offsetof(IPOD_STATUS, album) == 1632 &&
                  offsetof(IPOD_STATUS, listState) == 2152 && offsetof(IPOD_STATUS, page) == 2156 &&
                  offsetof(IPOD_STATUS, next) == 2176 && offsetof(IPOD_STATUS, statusText) == 2180 &&
                  offsetof(IPOD_STATUS, entry) == 2700 && offsetof(IPOD_ARTWORK, format) == 2,
              "IPOD_STATUS offsets");

#pragma pack(pop)
