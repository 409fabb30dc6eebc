// The window messages the programs of the unit exchange, and the WM_COPYDATA
// codes of the records they send. This is the one place where their numbers
// are defined: every program and library includes it.
//
// Most numbers are fixed by the programs on the other side of the message
// (sibling programs outside this system rely on them). The last group gives
// numbers to messages whose peers are all outside the system or all inside
// it and which had none of their own; they lie above every fixed number
// (0x7F0 onward) so that they cannot meet one.
#pragma once

#include <windows.h>

// --- Navigation programs -----------------------------------------------------
#define WM_PLAYER_GRAPH_EVENT 0x464   // a rear player's video graph event
#define WM_NAVI_POWER_OFF 0x4C8       // conductor -> Roamwise navigation: power off
#define WM_NAVI_SOUND_STATE 0x4D8     // navigation sound state

// --- Reports to the conductor and from it --------------------------------------
#define WM_SDARS_STATE 0x596          // satellite tuner state
#define WM_MODULE_POWER 0x598         // module power line
#define WM_VOXA_REPORT 0x5B1          // phone-system report: kind / value
#define WM_VOXA_FEATURES 0x5B3        // phone-system feature bits: kind / bits
#define WM_MICOM_SWITCH 0x5F4         // audio or amplifier state for the micom: id / on
#define WM_BROADCAST_TIME 0x608       // hour << 8 | minute from a broadcast
#define WM_THXAMP_CTRL 0x612          // THX amplifier control
#define WM_RADIO_READY 0x65E          // the radio front end is ready
#define WM_RETURN_LAST_SOURCE 0x660   // temporary switch to the radio: start / minimum volume
#define WM_UBAR_REFRESH 0x68A         // status-bar icon of the tracking service
#define WM_SHOW_NAVI 0x68F
#define WM_FENWATCH_GPS_REQUEST 0x690
#define WM_INTERNET_HWND 0x695        // lParam: the internet program's window
#define WM_MICOM_PORT_RELEASE 0x6BC   // 1 release COM2, 0 take it back
#define WM_MCU_RX_DATA 0x6BD          // micom flashing: bytes received
#define WM_MCU_PROGRESS 0x6BE         // micom flashing: progress
#define WM_BT_CALL 0x6C0              // Bluetooth call state
#define WM_KEY_BEEP 0x6C1             // to KVO_Backstage: beep pattern
#define WM_BT_UPDATE_PREPARE 0x6C2    // broadcast before a Bluetooth-module update
#define WM_BT_STATE 0x6C4             // Bluetooth link state
#define WM_IPOD_STATE 0x6C5
#define WM_MAP_CARD_STATE 0x6C7       // 0 present, 1 gone
#define WM_BACKSTAGE_FLAGS 0x6C8
#define WM_REAR_CAM_INFO 0x6C9        // 1 reverse gear, 0 released
#define WM_POWER_STATE 0x6CA          // conductor -> backstage: 1 on, 0 off
#define WM_BT_TEST_MODE 0x6CB
#define WM_CAMERA_SETTINGS 0x6CC
#define WM_CAMERA_CLOSED 0x6CD
#define WM_GRAPH_EVENT 0x6CE          // a video graph's event notification
#define WM_IPOD_VIDEO_STATE 0x6CF
#define WM_DVBT_MODULE_STATE 0x6D1
#define WM_CAMERA_INHIBIT 0x6D2
#define WM_SOURCE_STATE 0x720         // source / 1 up, 0 down
#define WM_SETUP_SCREEN 0x721         // 1 while setup lies over the video
#define WM_UBAR_TOUCH 0x722           // status-strip slot / non-zero to act
#define WM_SHELL_KEY 0x723            // key code | key event << 16
#define WM_VOLUME_CHANGE 0x724        // mute | volume << 16 / 1 from a volume key
#define WM_GO_HOME 0x725
#define WM_FACTORY_CMD 0x727          // command / on
#define WM_SETUP_VIDEO_STATE 0x729    // value / which
#define WM_POPUP_STATE 0x72A          // shown / owner source
#define WM_MULTIZONE_SET 0x72B        // mode / parameter
#define WM_MEDIA_VOICE_MUTE 0x72C     // 1 navigation speaking, 0 done
#define WM_CLOCK_SET 0x72D            // hour << 8 | minute / automatic
#define WM_CAMERA_SET 0x72E
#define WM_SPEAKER_SET 0x72F          // fader and balance / toggles
#define WM_SUBSPK_SET 0x730
#define WM_EJECT_TEST 0x733
#define WM_VOICE_SET 0x734            // call voice / navigation voice
#define WM_PICTURE_SET 0x735          // item / value
#define WM_DIMMER_SET 0x736
#define WM_SETUP_TOUCH_CAL 0x737      // to setup: start the touch calibration
#define WM_SOURCE_PARAM 0x738
#define WM_SOURCE_OFFSET 0x739
#define WM_EQ_PRESET 0x73A
#define WM_EQ_BAND 0x73B              // band / value
#define WM_ETC_SET 0x73C              // flags / phone-mute setting
#define WM_AMP_LINE_DRIVE 0x73D
#define WM_SWC_LEARN 0x73E            // steering-wheel key index
#define WM_PIP_CHANGE 0x73F           // split-screen state 0-3
#define WM_BT_AUTOCONNECT 0x740
#define WM_REAR_PLAY 0x742            // rear player: kind / 1 start, 0 stop
#define WM_SWC_MODE 0x743
#define WM_ACC_STATE 0x744            // 1 ignition accessory off, 0 on
#define WM_AV_PORT_INFO 0x784         // the micom's AV-port byte
#define WM_KEY_ESC_MODE 0x785
#define WM_DMB_TUNE_STATE 0x786
#define WM_AUDIO_INPUT_SET 0x787      // source input / on
#define WM_MODEM_STATE 0x78F
#define WM_TPEG_STATE 0x799
#define WM_TV_DIVERSITY 0x7EF
#define WM_BUTTON_EVENT 0xB97         // button index | event << 16, to a button window's parent

// --- Numbers given here (see the top of the file) -------------------------------
#define WM_FENWATCH_ACTIVATE 0x7F0    // to KVO_Fenwatch: 1 it comes to the front, 0 another does
#define WM_FENWATCH_NAVI_STATE 0x7F1  // to KVO_Fenwatch: navigation status
#define WM_SOURCE_PLAY_CTRL 0x7F2     // to a sibling shell: 0 stop, 1 play, ... (lParam)
#define WM_REAR_AUX_SELECT 0x7F3      // to KVO_Ghost_CWM_Frame: rear-AUX selection (lParam)
#define WM_RADIO_AUDIO_RESET 0x7F4    // to KVO_RadioShell: the audio chips were reset
#define WM_BT_PHONEBOOK_CHANGED 0x7F5 // backstage -> KVO_BlueTooth: the phonebook lists changed
#define WM_BT_PHONEBOOK_RELOAD 0x7F6  // KVO_BlueTooth -> backstage: reload the phonebook lists

// --- WM_COPYDATA codes (dwData) --------------------------------------------------
#define CD_UBAR_DATA 800              // UBAR_DATA, 88 bytes
#define CD_LED_COLOUR 801             // LED_COLOUR, 12 bytes
#define CD_DECK_STATE 802             // DECK_STATE, 346 bytes (or DECK_SETTINGS_PACKET, 10)
#define CD_MAIN_SETTING 803           // MAIN_SETTING, 168 bytes
#define CD_SWC_KEYS 804               // SWC_KEY_TABLE, 20 bytes
#define CD_STATUS_TEXT 805            // STATUS_TEXT, 524 bytes
#define CD_CAN_BLOCK 806              // CAN_BLOCK, 257 bytes
#define CD_GPS_POSITION 807           // GPS_POSITION, 12 bytes
// CD_DECK_COMMAND to KVO_Ghost_Loader carries the deck command itself (1-191)
// as its code.
#define CD_NAV5_VOICE_OFF 1034
#define CD_NAV5_VOICE_ON 1035
#define CD_NAV_EXIT 1035
#define CD_NAV_PIP_1 1036
#define CD_NAV_PIP_2 1037
#define CD_NAV_PIP_OFF 1038
#define CD_NAV_VOICE_OFF 1049
#define CD_NAV_VOICE_ON 1050

// --- Backstage's Bluetooth and DVB-T windows (WM_COPYDATA codes) ------------------
// Requests to KVO_Ghost_BT.
#define REQ_BLUETOOTH_STATUS 0x10000001
#define REQ_BLUETOOTH_BUTTON_DIAL 0x10000002
#define REQ_BLUETOOTH_BUTTON_HANG_UP 0x10000003
#define REQ_BLUETOOTH_BUTTON_PAIRING 0x10000004
#define REQ_BLUETOOTH_BUTTON_CMD19 0x10000005
#define REQ_BLUETOOTH_BUTTON_CONNECT 0x10000006
#define REQ_BLUETOOTH_BUTTON_DIS_CONNECT 0x10000007
#define REQ_BLUETOOTH_BUTTON_DELETE 0x10000008
#define REQ_BLUETOOTH_CMD39 0x10000009
#define REQ_BLUETOOTH_CMD3A 0x1000000A
#define REQ_BLUETOOTH_CMD35 0x1000000B
#define REQ_BLUETOOTH_CMD2C 0x1000000C
#define REQ_BLUETOOTH_TOGGLE_AC 0x1000000D
#define REQ_BLUETOOTH_AV_PLAY 0x10000020
#define REQ_BLUETOOTH_AV_PAUSE 0x10000021
#define REQ_BLUETOOTH_AV_STOP 0x10000022
#define REQ_BLUETOOTH_AV_PREV 0x10000023
#define REQ_BLUETOOTH_AV_NEXT 0x10000024
// Records from KVO_Ghost_BT: BT_STATUS, 3144 bytes.
#define CD_BT_CALLER_ID 0x10000010
#define CD_BT_STATUS 0x10000081
// Requests to KVO_Ghost_DvbT.
#define REQ_DVBT_STATUS 0x30000001
#define REQ_DVBT_CHANGE_SERVICE 0x30000002
#define REQ_DVBT_BUTTON_PROCESSOR 0x30000003
#define REQ_DVBT_SERVICE_FLAG 0x30000004
#define REQ_DVBT_SET_ACTIVE 0x30000005
#define REQ_DVBT_SCREEN_XY 0x30000010
#define REQ_DVBT_CMD0500 0x30000011
// Records from KVO_Ghost_DvbT: DVBT_STATUS, 16886 bytes.
#define CD_DVBT_STATUS 0x30000081
#define CD_DVBT_SERVICE_STATE 0x30000082
// Requests to KVO_Ghost_Ipod.
#define REQ_IPOD_STATUS 0x20000001
#define REQ_IPOD_PLAY_CONTROL 0x20000002
#define REQ_IPOD_SHUFFLE_REPEAT 0x20000003
#define REQ_IPOD_LIST 0x20000004
#define REQ_IPOD_POWER_ON 0x20000005
#define REQ_IPOD_LIST_CANCEL 0x20000006
// Records from KVO_Ghost_Ipod: IPOD_STATUS, 5824 bytes.
#define CD_IPOD_STATUS 0x20000081
#define CD_IPOD_LIST_PAGE 0x20000082
#define CD_IPOD_TRACK_INFO 0x20000083
#define CD_IPOD_PLAY_STATE 0x20000084
