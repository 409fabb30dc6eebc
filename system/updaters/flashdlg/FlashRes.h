// Resource ids of the three flash programs' dialog (template 102).
#pragma once

#define IDD_FLASH_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_PROGRESS 1002
#define IDC_EDIT_TEXT 1007
#define IDC_BUTTON_START 1008
#define IDC_BUTTON_CANCEL 1009
#define IDC_STATIC_STATUS 1010
#define IDC_COMBO_FILES 1011
#define IDC_STATIC_CAPTION 1012
