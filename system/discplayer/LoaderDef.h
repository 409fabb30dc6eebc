// discplayer's names, numbers and records: windows it finds, its timers, the
// deck commands it sends and where each deck status keeps its data in the
// DECK_STATE record the conductor relays.
#pragma once

#include <windows.h>

#include "kvo_messages.h"
#include "kvo_records.h"

#define LOADER_WND TEXT("KVO_Loader")
#define LOADER_MUTEX TEXT("KVO_Loader")
#define GHOST_LOADER_WND TEXT("KVO_Ghost_Loader")
#define CONDUCTOR_WND TEXT("KVO_Conductor")
#define BACKVIEW_WND TEXT("KVO_Backview")
#define UXD_MSG_BROADCAST_NAME TEXT("UXD_MSG_BROADCAST")

#define LOADER_SOURCE 2  // the conductor's source index of the disc
#define LOADER_VIDEO_PORT 3

#define NAVBC_NAVI_EXIT 1005
#define NAVBC_SPLIT 1010

#define WS_EX_NOANIMATION 0x04000000

// Files kept between runs.
#define LOADER_SETTINGS_FILE TEXT("\\NAND Flash\\App\\appls\\discplayer.cfg")
#define LOADER_RESUME_FILE TEXT("\\NAND Flash\\App\\appls\\LoaderResume.cfg")
#define MP_MAGIC 0x504D

typedef struct {
  WORD magic;  // MP_MAGIC
  WORD zero;
  DWORD modeA;
  DWORD modeB;
} LOADER_SETTINGS;
static_assert(sizeof(LOADER_SETTINGS) == 12, "discplayer.cfg is 12 bytes");

typedef struct {
  DWORD seconds;
  DWORD item;
} LOADER_RESUME;
static_assert(sizeof(LOADER_RESUME) == 8, "LoaderResume.cfg is 8 bytes");

// Timers of the main window.
enum {
  TIMER_SEEK_GUARD = 1,
  TIMER_AUTO_HIDE = 2,
  TIMER_COUNTDOWN = 3,
  TIMER_INFO_REQUEST = 4,
  TIMER_START_PLAY = 5,
  TIMER_SEARCH = 6,
  TIMER_RENDER_CHECK = 7,
  TIMER_VIDEO_POLL = 8,
  TIMER_FOLDER_ENTER = 9,
  TIMER_RESUME = 10,
};

// Deck commands (CD_DECK_COMMAND to KVO_Ghost_Loader).
enum {
  DECK_STOP = 66,
  DECK_PLAY_FILE_VIDEO = 69,
  DECK_PLAY = 70,
  DECK_TIME_SEARCH = 72,
  DECK_MENU_73 = 73,
  DECK_PAUSE = 74,
  DECK_FAST_FORWARD = 77,
  DECK_FAST_REVERSE = 78,
  DECK_NEXT = 79,
  DECK_PREVIOUS = 80,
  DECK_CURSOR = 81,
  DECK_MENU_83 = 83,
  DECK_MENU_84 = 84,
  DECK_MENU_86 = 86,
  DECK_PLAY_MODE = 88,
  DECK_MODE_A = 90,
  DECK_SELECT_TITLE = 99,
  DECK_SELECT_ITEM = 100,
  DECK_PASSWORD = 106,
  DECK_CATEGORY = 112,
  DECK_STATUS_REQUEST = 133,
  DECK_FILE_REQUEST = 140,
};

// Cursor and enter values of DECK_CURSOR.
enum { CURSOR_UP = 1, CURSOR_DOWN = 2, CURSOR_LEFT = 3, CURSOR_RIGHT = 4, CURSOR_ENTER = 5 };

// Slots of the statuses discplayer reads, in DECK_STATE.
#define DECK_SLOT_CE 49   // 4 bytes: play time
#define DECK_SLOT_CF 53   // 13 bytes: item and length
#define DECK_SLOT_DA 344  // 2 bytes: file categories

#define FILE_TYPE_FOLDER 16
#define FILE_TYPE_VIDEO 22
#define FILE_TYPE_VIDEO_600 24

#define DISC_NAME_MAX 260  // bytes of a name taken from the deck; characters of a text

// Pop-up codes of 0xD2 byte 4.
#define POPUP_SPINDLE 5
#define POPUP_BAD_DISC 8
#define POPUP_TRAY 10
#define POPUP_PASSWORD 11
#define PASSWORD_ENTER 20
