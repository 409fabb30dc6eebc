// upgrader.exe: one update of the whole unit, run from the card.
#include "UpgraderDlg.h"

CUpdateApp<CUpgraderDlg> theApp;
