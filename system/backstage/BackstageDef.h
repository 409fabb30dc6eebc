// backstage's constants: its windows, the windows and programs it talks to,
// its timers and board lines.
#pragma once

#include <windows.h>

// --- Windows of backstage ----------------------------------------------------------
#define BACKSTAGE_WND TEXT("KVO_Backstage")
#define GHOST_BT_WND TEXT("KVO_Ghost_BT")
#define GHOST_IPOD_WND TEXT("KVO_Ghost_Ipod")
#define GHOST_DVBT_WND TEXT("KVO_Ghost_DvbT")

// --- Windows of other programs -------------------------------------------------------
#define CONDUCTOR_WND TEXT("KVO_Conductor")
#define BACKVIEW_WND TEXT("KVO_Backview")
#define BLUETOOTH_WND TEXT("KVO_BlueTooth")
#define SETUP_WND TEXT("KVO_Setup")
#define FENWATCH_WND TEXT("KVO_Fenwatch")
// The service test program for the phonebook profile, found by its title.
#define PBAP_TEST_WND TEXT("Test Program for Phonebook Access Profile(PBAP)")
#define DVBT_WND TEXT("KVO_DvbT")

// --- Programs started ------------------------------------------------------------------
#define LAYERCTL_EXE TEXT("\\NAND Flash\\APP\\layerctl.exe")
#define BACKVIEW_EXE TEXT("\\NAND Flash\\APP\\backview.exe")

// --- Main window ---------------------------------------------------------------------------
#define TIMER_REVERSE 800       // reverse detector: 250 ms, 1000 ms while backview runs
#define TIMER_BT_RELEASE 801    // key release of the rear-zone Bluetooth request, 200 ms
#define TIMER_ACC 802           // ACC debounce, 1000 ms
#define TIMER_IPOD_POWER 803    // iPod power check after an over-current, 200 ms

#define BACKSTAGE_FLAG_BEEP 0x01
#define BACKSTAGE_FLAG_CAMERA 0x02
#define BACKSTAGE_FLAG_MIRROR 0x04
#define BACKSTAGE_FLAG_BT_CLEAR 0x80

#define EDITION_VOXA 0x20  // edition-code bit: only the main window

// Board lines and interrupts.
#define LINE_IPOD_POWER 18
#define LINE_IPOD_POWER_GOOD 21
#define LINE_REVERSE 49
#define LINE_CAMERA_OUT 50
#define LINE_MODULE_87 87
#define LINE_BT_RESET 132
#define IRQ_REVERSE 59
#define IRQ_IPOD_POWER 60
#define GPIO_EDGE_FALLING 2
#define GPIO_EDGE_RISING 3

// --- Bluetooth window --------------------------------------------------------------------
#define TIMER_BT_LINK 700
#define TIMER_BT_AUTOCONNECT 701
#define TIMER_BT_PAIRLIST 702
#define TIMER_BT_PAIRCOUNT 703
#define TIMER_BT_UPDATE 704
#define TIMER_BT_AV_RELEASE 705
#define TIMER_BT_STREAM_RETRY 706
#define TIMER_BT_DIAL_WAIT 707
#define TIMER_BT_RING 708
#define TIMER_BT_DISCONNECT 709
#define TIMER_BT_DISCONNECT_ANSWER 710  // the disconnect's link state awaited, 1000 ms
// The window thread takes the status record to its readers (a transfer step).
#define WM_BT_STATUS_DUE (WM_APP + 1)

// --- DVB-T window ------------------------------------------------------------------------
#define TIMER_DVBT_LINK 900
#define TIMER_DVBT_SERVICE 901
#define TV_KIND_DVBT 4
#define TV_KIND_ANALOGUE 3
