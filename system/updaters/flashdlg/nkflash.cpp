// nkflash.exe: the OS image and its boot arguments, unattended.
#include "FlashApp.h"
#include "UnattendedFlashDlg.h"

CFlashApp<CNkFlashDlg> theApp;
