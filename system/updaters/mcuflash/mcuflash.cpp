// mcuflash.exe: the micom's firmware from the card, unattended.
#include "McuflashDlg.h"

CUpdateApp<CMcuflashDlg> theApp;
