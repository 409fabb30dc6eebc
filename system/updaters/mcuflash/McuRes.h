// Resource ids of mcuflash's dialog (template 102).
#pragma once

#define IDD_MCUFLASH_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_BUTTON_START 1001
#define IDC_PROGRESS 1002
#define IDC_BUTTON_CANCEL 1005
#define IDC_EDIT_TEXT 1006
#define IDC_STATIC_STATUS 1008
#define IDC_STATIC_CAPTION 1012
