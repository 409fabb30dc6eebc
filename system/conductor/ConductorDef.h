// The conductor's constants: window names, source indexes and their
// programs, timers, micom key codes and the micom link's commands.
#pragma once

#include <windows.h>

// --- Windows of the conductor ---------------------------------------------------
#define CONDUCTOR_WND TEXT("KVO_Conductor")
#define GHOST_AVCOM_WND TEXT("KVO_Ghost_AVCom")
#define GHOST_LOADER_WND TEXT("KVO_Ghost_Loader")
#define GHOST_NAVICOM_WND TEXT("KVO_Ghost_NaviCom")
#define LOADING_WND TEXT("LoadingWindow")
#define PHONEMUTE_WND TEXT("PhoneMuteWindow")
#define NAVISTATUS_WND TEXT("NaviStatusWindow")

// --- Windows of other programs ------------------------------------------------------
#define RADIO_WND TEXT("KVO_Radio")
#define RADIOSHELL_WND TEXT("KVO_RadioShell")
#define LOADER_WND TEXT("KVO_Loader")
#define IPOD_WND TEXT("KVO_Ipod")
#define EXTERN_WND TEXT("KVO_Extern")
#define SDARSSHELL_WND TEXT("KVO_SdarsShell")
#define SATRADIO_WND TEXT("KVO_Satradio")
#define XMRADIO_WND TEXT("KVO_XMRadio")
#define DMB_WND TEXT("KVO_DMB")
#define TV_WND TEXT("KVO_TV")
#define TELLYHUB_WND TEXT("KVO_Tellyhub")
#define DVBT_WND TEXT("KVO_DvbT")
#define BLUETOOTH_WND TEXT("KVO_BlueTooth")
#define VIDEO_WND TEXT("KVO_Video")
#define AUDIO_WND TEXT("KVO_Audio")
#define PHOTO_WND TEXT("KVO_Photo")
#define SETUP_WND TEXT("KVO_Setup")
#define INTERNET_WND TEXT("KVO_Internet")
#define FENWATCH_WND TEXT("KVO_Fenwatch")
#define CWM_FRAME_WND TEXT("KVO_Ghost_CWM_Frame")
#define MSVOXA_WND TEXT("KVO_MsVoxa")
#define REAR_MEDIA_WND TEXT("KVO_Rear_Media")
#define BACKVIEW_WND TEXT("KVO_Backview")
#define BACKSTAGE_WND TEXT("KVO_Backstage")
#define MEDIAPLAY_WND TEXT("KVO_Mediaplay")
#define NOTEPADDER_WND TEXT("KVO_NotepadderDlg")
#define GHOST_DMB_WND TEXT("KVO_Ghost_Dmb")
#define LAYERCTL_WND TEXT("KVO_Layerctl")
#define GHOST_DVBT_WND TEXT("KVO_Ghost_DvbT")
#define GHOST_IPOD_WND TEXT("KVO_Ghost_Ipod")
#define GHOST_BT_WND TEXT("KVO_Ghost_BT")
#define CAN_UPDATE_WND TEXT("ZPW_UPDATE_CAN")
#define PASSWORD_POPUP_WND TEXT("PASSWORDPOPUP")

// --- Programs ------------------------------------------------------------------------
#define APP_FOLDER TEXT("\\NAND Flash\\APP\\")
#define APPLS_FOLDER TEXT("\\NAND Flash\\APP\\Appls")
#define MEDIAPLAY_EXE TEXT("\\NAND Flash\\APP\\mediaplay.exe")
#define BACKSTAGE_EXE TEXT("\\NAND Flash\\APP\\backstage.exe")
#define RADIO_EXE TEXT("\\NAND Flash\\APP\\Radio.exe")
#define VIDFRAME_EXE TEXT("\\NAND Flash\\APP\\vidframe.exe")
#define SATHUB_EXE TEXT("\\NAND Flash\\APP\\sathub.exe")
#define DMBWATCH_EXE TEXT("\\NAND Flash\\APP\\dmbwatch.exe")
#define TELLYHUB_EXE TEXT("\\NAND Flash\\APP\\tellyhub.exe")
#define LAYERCTL_EXE TEXT("\\NAND Flash\\APP\\layerctl.exe")

// --- Sources --------------------------------------------------------------------------
#define SRC_NAVI 0
#define SRC_RADIO 1
#define SRC_DISC 2
#define SRC_IPOD 3
#define SRC_EXTERN 4  // VOXA editions: rear media
#define SRC_TV 5      // by TV_KIND
#define SRC_BLUETOOTH 6
#define SRC_MOVIE 7
#define SRC_MUSIC 8
#define SRC_PHOTO 9
#define SRC_SETUP 10
#define SRC_INTERNET 11  // internet or tracking service, by PARTNER_APP
#define SRC_VOXA_MEDIA 12
#define SRC_NONE 13
#define SRC_REAR_CAMERA 14
#define SRC_COUNT 13  // sources with a running flag and a bar button: 0-12


// --- Timers of the main window ----------------------------------------------------------
#define TIMER_STATUS 100         // 1000 ms: clock and status broadcast
#define TIMER_POWER_ON 102
#define TIMER_DECK_POLL 103      // 1000 ms
#define TIMER_RESTORE 104
#define TIMER_REAR_ZONE 105
#define TIMER_NAVI_VOICE 106
#define TIMER_LAUNCH_GUARD 107   // 1000 ms once: clears the launch guard
#define TIMER_LINK_CHECK 108     // 2000 ms: the micom link check
#define TIMER_SATRADIO 109
#define TIMER_NEXT_SOURCE 111    // 1000 ms once: switch to the chosen next source
#define TIMER_HIDE_LOADING 112   // 1000 ms once: hide the loading pop-up
#define TIMER_LATER_FRONT 113
#define TIMER_TV_DIVERSITY 114
#define TIMER_NAVI_ENDED 115
#define TIMER_NAND_WP 116
#define TIMER_MODEM 117          // 1000 ms: modem check
#define TIMER_REAR_PLAY_WAIT 118 // 100 ms: a rear-player start waits for mediaplay's window
#define TIMER_LOADING_BOUND 119  // once: the loading pop-up's longest stay
#define TIMER_DISC_START 110     // 300 ms once: a loaded disc's start the bar held back
#define TIMER_VOXA_MEDIA 500     // 300 ms, once vidframe has its window
#define TIMER_VOXA_CAMERA 501
#define TIMER_VOXA_SOURCE 502
#define TIMER_VOXA_REAR_MEDIA 503
// Timers of the pop-ups and the micom link window.
#define TIMER_LOADING_FRAME 200  // 200 ms: loading animation
#define TIMER_STATUS_POPUP 300   // 100 ms: status pop-up countdown
#define TIMER_DISPLAY_LINE 130   // 1000 ms once: display line 69 back on

#define LAUNCH_GUARD_MS 1000
#define NEXT_SOURCE_MS 1000
#define DISC_START_RETRY_MS 300
// lParam of WM_BUTTON_EVENT when the deck link, not a touch, starts the disc.
#define BUTTON_FROM_DECK 1
#define HIDE_LOADING_MS 1000
// A program that has not reported up this long after the loading pop-up
// came is not coming: the pop-up goes, and the screen takes touches again.
#define LOADING_BOUND_MS 10000
#define LINK_CHECK_MS 2000
#define STATUS_POPUP_TICKS 30

// --- Keys --------------------------------------------------------------------------------
// WM_SHELL_KEY: wParam = code | event << 16; an event of 16 or more marks a
// rear-zone key (its low four bits are the event).
#define KEY_EVENT_PRESSED 0
#define KEY_EVENT_RELEASED 1   // after a short press
#define KEY_EVENT_HELD 2       // long press
#define KEY_EVENT_LONG_RELEASED 3
#define KEY_EVENT_REPEAT 4     // a repeated volume step from a program
#define KEY_EVENT_REAR_ZONE 16

#define KEY_NEXT_SOURCE 0x0A
#define KEY_C1 0x0B
#define KEY_SETUP 0x0C
#define KEY_C2 0x0D
#define KEY_VOLUME_DOWN 0x0E
#define KEY_VOLUME_UP 0x0F
#define KEY_MUTE 0x16
#define KEY_PLAY_PAUSE 0x17
#define KEY_PREVIOUS 0x18
#define KEY_STOP 0x19
#define KEY_NEXT 0x1A
#define KEY_NAVI_WAYFELL 0x26
#define KEY_NAVI 0x30
#define KEY_BEEP 0x33
#define KEY_HOME 0x36
#define KEY_C3 0x37
#define KEY_PHONE 0x38
#define KEY_SEEK_UP 0x39
#define KEY_SEEK_DOWN 0x3A

#define VOLUME_MAX 30

// --- Micom link (COM2) ---------------------------------------------------------------------
#define MICOM_PORT TEXT("COM2:")
#define MICOM_BAUD 115200
#define MICOM_START 0xCC
#define MICOM_ID_CONDUCTOR 0x01
#define MICOM_ID_MICOM 3
#define MICOM_ID_MICOM2 4
#define MICOM_ID_CAN_BLOCK 0x20  // a raw vehicle-bus block, no checksum
#define MICOM_FRAME_MAX 256      // a received frame: L + 4 bytes, L at most 252
#define MICOM_PAYLOAD 20         // data bytes of a queued command
#define MICOM_QUEUE_ENTRIES 500
#define MICOM_SEND_GAP_MS 20     // one queued command leaves every 20 ms

// Commands to the micom.
#define MICOM_CMD_LINK_CHECK 0
#define MICOM_CMD_LED_COLOUR 2
#define MICOM_CMD_CLOCK 3
#define MICOM_CMD_POWER 4
#define MICOM_CMD_AUDIO_STATE 5
#define MICOM_CMD_DECK_STATE 8
#define MICOM_CMD_EJECT_TEST 12
#define MICOM_CMD_ETC 14
#define MICOM_CMD_SWC_LEARN 19
#define MICOM_CMD_SWC_MODE 22
#define MICOM_CMD_CAN_BLOCK 23

// Reports from the micom.
#define MICOM_RPT_KEY 1
#define MICOM_RPT_LED_COLOUR 2
#define MICOM_RPT_CLOCK 3
#define MICOM_RPT_POWER 4
#define MICOM_RPT_DISC_KEY 9
#define MICOM_RPT_VERSION 10
#define MICOM_RPT_BEEP 11
#define MICOM_RPT_EJECT_TEST 12
#define MICOM_RPT_AV_PORT 13
#define MICOM_RPT_AUDIO_RESET 16
#define MICOM_RPT_DISPLAY_LINE 17
#define MICOM_RPT_AMP_POWER 18
#define MICOM_RPT_SWC_KEYS 19
#define MICOM_RPT_SWC_MODE 22
#define MICOM_RPT_CAN_REPLY 23
#define MICOM_RPT_CAN_BLOCK 24

// Link-check bits: the reports seen since the check began.
#define LINK_BIT_CLOCK 1
#define LINK_BIT_LED 2
#define LINK_BIT_AV_PORT 4
#define LINK_BIT_VERSION 8
#define LINK_BITS_ALL 15

// AV-port byte.
#define AVPORT_ILLUMINATION 0x01
#define AVPORT_VIDEO_LOCK 0x02
#define AVPORT_PHONE_MUTE_OFF 0x04  // clear while the phone-mute input is active

// Audio-state ids of micom command 5 (WM_MICOM_SWITCH).
#define MICOM_SWITCH_AUDIO 3
#define MICOM_SWITCH_AMP_A 9
#define MICOM_SWITCH_AMP_B 10

// Deck commands that the micom's disc key sends (CD_DECK_COMMAND).
#define DECK_CMD_EJECT 0x43
#define DECK_CMD_KEY 0x51
#define DECK_COMMAND_PARAMS_SIZE 9

// --- Deck link (COM3) ------------------------------------------------------------------------
#define DECK_PORT TEXT("COM3:")
#define DECK_BAUD 19200
#define DECK_QUEUE_ENTRIES 1110   // whole 9-byte entries of the 10000-byte payload ring, less one
#define DECK_FRAME_MAX 256        // the extractor's frame buffer; frames are at most 145 bytes
#define DECK_SILENCE_FAULT 19     // the silence counter's mark for "reset at the next tick"
#define DECK_VERSION_ACKED 300    // from this firmware version on, commands are acknowledged
#define LOADER_RESUME_FILE TEXT("\\NAND Flash\\App\\appls\\LoaderResume.cfg")
// Timers of the deck link window.
#define TIMER_DECK_SETUP 120      // 300 ms: version request / TV system
#define TIMER_DECK_SILENCE 121    // 1000 ms: silence counter and deck reset
#define TIMER_DECK_CHECK 122      // 3000 ms: status check
#define TIMER_DECK_OPEN 123       // 1000 ms: open the port
#define TIMER_DECK_TV 124         // 200 ms: TV-system negotiation
#define DECK_RESET_LINE 91        // board line: high holds the deck in reset
// Deck commands.
#define DECK_CMD_VERSION_REQ 1
#define DECK_CMD_TV_SYSTEM 3
#define DECK_CMD_SPECIAL 6
#define DECK_CMD_POWER_ON 64
#define DECK_CMD_POWER_OFF 65
#define DECK_CMD_STOP 66
#define DECK_CMD_RESUME_68 68
#define DECK_CMD_PLAY_69 69
#define DECK_CMD_PLAY 70
#define DECK_CMD_PAUSE 74
#define DECK_CMD_NEXT 79
#define DECK_CMD_PREV 80
#define DECK_CMD_NUMBER 82
#define DECK_CMD_AUDIO_88 88
#define DECK_CMD_SETTING_94 94
#define DECK_CMD_RESET 102
#define DECK_CMD_SETUP 130

// --- Settings files and power states -----------------------------------------------------
// Set while the shell takes keys; `hu start` waits for it.
#define CONDUCTOR_READY_EVENT TEXT("KVO_Conductor_Ready")
#define MAIN_SETTING_FILE TEXT("\\NAND Flash\\App\\appls\\MainSetting.cfg")
#define CAR_LOCATION_FILE TEXT("\\NAND Flash\\App\\appls\\CarLocation.cfg")
#define VIDEO_PLAYLIST_FILE TEXT("\\NAND Flash\\App\\appls\\VideoPlayList.lst")
#define AUDIO_PLAYLIST_FILE TEXT("\\NAND Flash\\App\\appls\\AudioPlayList.lst")
#define SETTINGS_MAGIC 0x504D  // 'M', 'P'
#define SETTINGS_VERSION 13
#define SETTINGS_FILE_SIZE 188
#define NAND_WP_LINE 134       // board line: low while the NAND is write-protected (power failing)

// --- The navigation library -------------------------------------------------------------
#define NAVI_LIB_NAME TEXT("nav_export.dll")
#define NAVI_LIB_VERSION "Win32_v2.1"
#define NAVI_STATUS_SIZE 4624         // the status block GetStatus fills
#define NAVI_STATUS_FIX_OFFSET 236    // GPS_POSITION words: fix, longitude, latitude
