// The audio manager's exports. A program opens the library's driver link
// with AudiomgrOpen, starts audio with AudiomgrSet(CTL_Init), sets and reads
// the audio controls, stops audio with AudiomgrSet(CTL_DeInit) and closes.
// Every process that loads the library sees one audio state.
#pragma once

#include <windows.h>

#include "avmandef.h"

extern "C" {

HU_EXPORT const WCHAR* AudiomgrGetVersion(void);
HU_EXPORT int AudiomgrOpen(void);
HU_EXPORT int AudiomgrClose(void);
HU_EXPORT int AudiomgrSet(DWORD dwCode, void* pInBuffer, DWORD nInBufferSize);
HU_EXPORT int AudiomgrGet(DWORD dwCode, void* pOutBuffer, DWORD nOutBufferSize);

}
