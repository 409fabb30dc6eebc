// bundlecopy.exe: the application files of the card's edition, unattended.
#include "BundlecopyDlg.h"

CUpdateApp<CBundlecopyDlg> theApp;
