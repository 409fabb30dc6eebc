// The three objects every dialog of dmb reaches directly, and the driver
// message id the dialogs' message maps read at dispatch.
#pragma once

#include <windows.h>

#include "Dmb_ictrl.h"
#include "Navi_Ctrl.h"
#include "Sys_ictrl.h"

extern CDmb_ictrl g_Dmb_ictrl;
extern CNavi_Ctrl g_Navi_Ctrl;
extern CSys_ictrl g_Sys_ictrl;
extern UINT g_uDmbDriverMsg;
