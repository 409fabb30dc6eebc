// setup's names, timers and settings of the build.
#pragma once

#include <windows.h>

#include "kvo_messages.h"
#include "kvo_records.h"

#define SETUP_WND TEXT("KVO_Setup")
#define CONDUCTOR_WND TEXT("KVO_Conductor")
#define GHOST_LOADER_WND TEXT("KVO_Ghost_Loader")
#define GHOST_BT_WND TEXT("KVO_Ghost_BT")
#define BACKSTAGE_WND TEXT("KVO_Backstage")
#define PHOTO_WND TEXT("KVO_Photo")
#define PASSWORD_POPUP_WND TEXT("PASSWORDPOPUP")
#define LOADER_WND TEXT("KVO_Loader")
#define IPOD_WND TEXT("KVO_Ipod")
#define VIDEO_WND TEXT("KVO_Video")
#define AUDIO_WND TEXT("KVO_Audio")
#define EXTERN_WND TEXT("KVO_Extern")
#define DMB_WND TEXT("KVO_DMB")
#define TV_WND TEXT("KVO_TV")
#define DVBT_WND TEXT("KVO_DvbT")

#define SRC_SETUP 10

// Start tabs named on the command line.
#define SETUP_TAB_SCREEN 0
#define SETUP_TAB_AUDIO 1
#define SETUP_TAB_SYSTEM 2
#define SETUP_TAB_VERSION 3

// Main window timers.
#define TIMER_DECK_REQUEST 100   // 300 ms: ask the deck for its settings
#define TIMER_DECK_REREQUEST 101 // 100 ms ticks after a deck setting
#define TIMER_UPGRADE_CHECK 102  // 2000 / 4500 ms after a card change
#define TIMER_FACTORY_KEY 103    // 500 ms: the double press of key 199
#define TIMER_CLOSE_AGAIN 104    // 200 ms after the pop-up was closed
#define DECK_REQUEST_MS 300
#define DECK_REREQUEST_MS 100
#define CARD_ARRIVAL_MS 2000
#define CARD_REMOVAL_MS 4500
#define FACTORY_KEY_MS 500
#define CLOSE_AGAIN_MS 200

// Keys the conductor injects.
#define VK_FACTORY_PAGE 195
#define VK_FACTORY_TWICE 199

// The two hidden keypad codes (four digits each), settings of the build.
#ifndef SETUP_HIDDEN_PAGE_CODE
#define SETUP_HIDDEN_PAGE_CODE 3816
#endif
#ifndef SETUP_TOUCH_RESET_CODE
#define SETUP_TOUCH_RESET_CODE 7051
#endif

#define TOUCH_CAL_FILE TEXT("\\NAND Flash\\APP\\Appls\\TouchVal.cfg")
#define LOGOFLASH_FILE TEXT("\\NAND Flash\\APP\\logoflash.exe")

// Edition code bit of the VOXA editions.
#define EDITION_BIT_VOXA 0x20
// The edition with the vehicle-bus module, and one without steering keys.
#define EDITION_CODE_CAN 0x112
#define EDITION_CODE_NO_SWC 0x200

// Text colour of the menus and pages, and the display's colour key.
#define PAGE_TEXT_COLOUR RGB(200, 220, 226)
#define VIDEO_KEY_COLOUR RGB(9, 9, 9)
#define DT_LABEL (DT_VCENTER | DT_SINGLELINE)               // 36
#define DT_LABEL_CENTRE (DT_VCENTER | DT_SINGLELINE | DT_CENTER)  // 37
#define DT_LABEL_RIGHT (DT_VCENTER | DT_SINGLELINE | DT_RIGHT)    // 38

// Geometry of a tab container and its pages.
#define TAB_AREA_TOP 120
#define TAB_AREA_WIDTH 800
#define TAB_AREA_HEIGHT 327
#define PAGE_LEFT 135
#define PAGE_WIDTH 665
#define PAGE_HEIGHT 327

// A font of the stock system font's description with the face Gulim
// (U+AD74 U+B9BC), weight 400, `nHeight` high; the caller deletes it.
HFONT CreateGulimFont(int nHeight);

// Sends `msg` to the window titled `title` when it exists; FALSE when not.
BOOL SendByTitle(LPCWSTR title, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends a WM_COPYDATA record (wParam 0) to the window titled `title`.
BOOL SendRecordByTitle(LPCWSTR title, DWORD code, const void* data, DWORD size);
inline BOOL SendToConductor(UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendByTitle(CONDUCTOR_WND, msg, wParam, lParam);
}
