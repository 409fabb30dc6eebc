// Resource numbers of the conductor's pictures (Conductor.rc).
#pragma once

#define IDB_BACKGROUND 101       // the home screen and the loading pop-up
#define IDB_PHONE_MUTE 209
#define IDB_STATUS_POPUP 300
#define IDB_MUTED 303
#define IDB_NOT_MUTED 304
#define IDB_VOLUME_BAR 310       // 310-325
#define IDB_MEDIA_BUTTON 330     // 330-337: normal, pressed of each
#define IDB_LOADING_FRAME 400    // 400-407
#define IDB_LOADING_CAPTION 420  // 420 + source
#define IDB_CAPTION_TV 440
#define IDB_CAPTION_DVBT 441
#define IDB_CAPTION_VOXA_MEDIA 442
#define IDB_CAPTION_REAR_MOVIE 443
#define IDB_CAPTION_REAR_MUSIC 444
#define IDB_CAPTION_SATRADIO 445
#define IDB_CAPTION_REAR_AUX 446
#define IDB_CAPTION_REAR_DVD 447
#define IDR_STATUS_REGION 105    // type "RGN"
