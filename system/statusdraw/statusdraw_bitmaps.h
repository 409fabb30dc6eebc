// The bitmaps of statusdraw's resources and where the bar's parts go.
#pragma once

#define IDB_SOURCE_FIRST 101  // 101-113: sources 0-12, 110x32
#define IDB_SOURCE_DMB 120
#define IDB_SOURCE_SATRADIO 121
#define IDB_SOURCE_TV 122
#define IDB_SOURCE_TRACKING 123
#define IDB_SOURCE_DVBT 124
#define IDB_SOURCE_VOXA_MEDIA 125
#define IDB_REAR_FIRST 200  // 200 + rear source, 138x32
#define IDB_REAR_DMB 208
#define IDB_REAR_SATRADIO_0 209
#define IDB_REAR_SATRADIO_1 210
#define IDB_REAR_TV 211
#define IDB_REAR_DVBT 212
#define IDB_BAR 300  // 800x32
#define IDB_BT_ON 301
#define IDB_BT_OFF 302
#define IDB_DISC_ON 303
#define IDB_DISC_OFF 304  // also navigation off
#define IDB_NAVI_ON 305
#define IDB_TRACKING_ON 307
#define IDB_TPEG_FIRST 308  // 308-311: TPEG states 0-3
#define IDB_VOLUME_FIRST 400  // 400-415: volume levels, 77x109
#define IDB_VOLUME_LAST 415
#define IDB_UNMUTED 416  // 34x40
#define IDB_MUTED 417

#define BAR_TOP 448
#define BAR_HEIGHT 32
#define SOURCE_SLOT_WIDTH 110
#define SOURCE_SLOTS 4
#define EXECUTE_WIDTH 578
#define REAR_ICON_X 440
#define STATUS_ICON_SIZE 32
#define VOLUME_X 692
#define VOLUME_Y 197
#define VOLUME_WIDTH 77
#define VOLUME_HEIGHT 109
