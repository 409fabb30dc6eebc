// Resource numbers of setup's pictures (Setup.rc).
#pragma once

#define IDB_BACKGROUND 110
#define IDB_TITLE 122
#define IDB_CLOSE 120
#define IDB_CLOSE_DOWN 121
#define IDB_HOME 164
#define IDB_HOME_DOWN 165
// The numbers of the tab pictures follow no fixed step: SCREEN's chosen picture is one below its
// normal one, AUDIO's is six above. Use both names, never + 1.
#define IDB_TAB_SCREEN 108
#define IDB_TAB_SCREEN_ON 107
#define IDB_TAB_AUDIO 103
#define IDB_TAB_AUDIO_ON 109
#define IDB_TAB_SYSTEM 106
#define IDB_TAB_SYSTEM_ON 105
#define IDB_TAB_VERSION 104
#define IDB_TAB_VERSION_ON 102

#define IDB_VERSION_PICTURE 115
// Here the pressed picture comes before the normal one; IDB_UPGRADE + 1 would be IDB_RADIO_ON.
#define IDB_UPGRADE_DOWN 116
#define IDB_UPGRADE 117
#define IDB_CANCEL 112
#define IDB_CANCEL_DOWN 113
#define IDB_RADIO_ON 118
#define IDB_RADIO_OFF 119
#define IDB_DONE 127
#define IDB_DONE_DOWN 128
#define IDB_MENU2 131
#define IDB_MENU3 132
#define IDB_MENU4 133
#define IDB_MENU5 134
#define IDB_MENU6 135
#define IDB_MENU_FIRST 136
#define IDB_MENU_MIDDLE 137
#define IDB_MENU_LAST 138

// Where a comment gives a pair, the second picture has no name of its own. The photo page reaches
// it as + 1 for the pressed state, so the two numbers must stay adjacent.
#define IDB_PIC_MINUS 166    // 166/167, disabled 200
#define IDB_PIC_PLUS 168     // 168/169, disabled 201
#define IDB_PIC_DEFAULT 170  // 170/171
#define IDB_PIC_VALUE 172
#define IDB_DIM_MINUS 177    // 177/178
#define IDB_DIM_PLUS 179     // 179/180
#define IDB_RUN 185          // 185/186
#define IDB_POPUP_FRAME 198
#define IDB_POPUP_ICON 199
#define IDB_PIC_MINUS_OFF 200
#define IDB_PIC_PLUS_OFF 201
#define IDB_BAR10 400        // 400-409
#define IDB_ARROW_LEFT 551   // 551/552
#define IDB_ARROW_RIGHT 553  // 553/554
#define IDB_CLOCK_VALUE 555
#define IDB_SET 556          // 556/557
#define IDB_ZONE_SINGLE 600  // 600/601 (chosen)
#define IDB_ZONE_MULTI 602   // 602/603 (chosen)
#define IDB_REAR_SOURCE 604  // 604-619
#define IDB_REAR_PANEL 620
#define IDB_CAR_SINGLE 621
#define IDB_CAR_MULTI 622

#define IDB_FADER_UP 700     // 700-707: fader, balance arrows (next test 706/707)
#define IDB_DEFAULT 708      // 708/709
#define IDB_LOUD_OFF 710
#define IDB_LOUD_ON 711
#define IDB_BASS_OFF 712
#define IDB_BASS_ON 713
#define IDB_CAR 714
#define IDB_GRAPH 715
#define IDB_GRAPH_V 716
#define IDB_GRAPH_H 717
#define IDB_GRAPH_DOT 718
#define IDB_PLUS 719         // 719/720
#define IDB_MINUS 721        // 721/722
#define IDB_LEVEL15 723      // 723-737
// The middle of the fifteen pictures: 723 + 7 = 730.
#define IDB_LEVEL15_MID 730
#define IDB_VWOOFER_OFF 738
#define IDB_VWOOFER_ON 739
#define IDB_EQ_FIELD 740     // 740-751: normal, selected of each preset
#define IDB_DEFEAT 752       // 752/753
#define IDB_SMALL_DEFAULT 754  // 754/755
// Each chosen picture is its normal one plus 10, as 326 and 336.
#define IDB_EQ_MEMORY 325    // 325-327 normal, 335-337 chosen
#define IDB_EQ_MEMORY_ON 335

// SYSTEM tab.
#define IDB_SWC_BUTTON 123     // 123 normal, 124 pressed or on
#define IDB_SWC_BUTTON_ON 124
#define IDB_SWC_KEY 125        // 125 not learned, 126 learned
#define IDB_SWC_KEY_ON 126
#define IDB_PHOTO_VALUE 197
#define IDB_BT_PANEL 210
#define IDB_BT_LIST 211
// The buttons step by two, because the odd number after each is its pressed picture: 212 is
// normal, 213 pressed. A new picture must not take one of these odd numbers.
#define IDB_BT_PAIR 212        // each button: normal, then pressed
#define IDB_BT_CMD19 214
#define IDB_BT_CONNECT 216
#define IDB_BT_DISCONNECT 218
#define IDB_BT_DELETE 220
#define IDB_BT_ROW_BAR 222     // magenta is transparent
#define IDB_BT_ICON 500        // 500-505 pairing frames, 506 connected
// The disabled arrows are not next to their normal and pressed pictures, so no offset from
// IDB_ARROW_LEFT or IDB_ARROW_RIGHT is shared with other buttons.
#define IDB_ARROW_LEFT_OFF 558
#define IDB_ARROW_RIGHT_OFF 559
