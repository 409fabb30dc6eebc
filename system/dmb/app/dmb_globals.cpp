/*
 * Defines the objects the dialogs share; the message id starts at zero.
 */
#include "dmb_globals.h"

CDmb_ictrl g_Dmb_ictrl;
CNavi_Ctrl g_Navi_Ctrl;
CSys_ictrl g_Sys_ictrl;
UINT g_uDmbDriverMsg = 0;
