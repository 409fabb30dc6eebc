// logoflash.exe: the boot logo from a bitmap the user picks on the card.
#include "FlashApp.h"
#include "LogoFlashDlg.h"

CFlashApp<CLogoFlashDlg> theApp;
