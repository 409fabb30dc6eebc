// Resource ids of the upgrader's dialog (template 102).
#pragma once

#define IDD_UPGRADER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_BUTTON_START 1000
#define IDC_EDIT_LOG 1001
#define IDC_BUTTON_CANCEL 1002
#define IDC_BUTTON_FORMAT 1003
#define IDC_BUTTON_KILL_ALL 1026
