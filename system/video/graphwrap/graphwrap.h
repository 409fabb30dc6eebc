// graphwrap: the DMB tuner's video in a window of the calling program. One
// graph per process, made by DShow_Init and ended by DShow_Deinit; the
// video-input hardware is shared with videoin through the named mutex
// VIDEC_MANAGER. Calling order: COM_Init, DShow_Init, the control
// functions (graph_event_process on every notify message), DShow_Deinit,
// COM_Deinit.
#pragma once

#include <windows.h>

#define GRAPHWRAP_API EXTERN_C DLLEXPORT

#define VIDEC_MANAGER_NAME TEXT("VIDEC_MANAGER")
#define VIDEC_MUTEX_WAIT_MS 4000

GRAPHWRAP_API BOOL COM_Init(void);
GRAPHWRAP_API BOOL DShow_Init(HWND hwnd, const RECT* rect, DWORD wmsg, DWORD port);
GRAPHWRAP_API BOOL DShow_Deinit(void);
GRAPHWRAP_API void COM_Deinit(void);
GRAPHWRAP_API BOOL DShow_Valid(void);
// The exports below return 0 (and log) while there is no graph.
GRAPHWRAP_API BOOL DShow_Run(BOOL visible);
GRAPHWRAP_API BOOL DShow_Pause(BOOL visible);
GRAPHWRAP_API BOOL DShow_Stop(BOOL visible);
GRAPHWRAP_API BOOL Change_Dmb_Size(const RECT* rect, BOOL store);
GRAPHWRAP_API BOOL toggle_fullscreen(void);
GRAPHWRAP_API BOOL Change_Screen_Mode(DWORD mode);
GRAPHWRAP_API BOOL Change_Screen_Mode_Ex(DWORD mode);
GRAPHWRAP_API BOOL graph_event_process(void);
GRAPHWRAP_API BOOL Set_Aspect_Ratio(BOOL en);
GRAPHWRAP_API BOOL Set_VideoRender_Display(DWORD idev, BOOL enable);
GRAPHWRAP_API BOOL DShow_Set_Visible(BOOL visible);
GRAPHWRAP_API DWORD DShow_Get_Visible(void);
GRAPHWRAP_API DWORD Get_Fullscr_State(void);
GRAPHWRAP_API BOOL Change_Fullscr_State(DWORD state);
GRAPHWRAP_API DWORD Get_Run_State(void);
GRAPHWRAP_API BOOL Set_Dmb_Window_Size(RECT* rect);
