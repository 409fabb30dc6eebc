// bootflash.exe: the boot loader, MBOOT and (when the upgrader asks) the
// boot logo, unattended.
#include "FlashApp.h"
#include "UnattendedFlashDlg.h"

CFlashApp<CBootFlashDlg> theApp;
