// The board-line wrappers. The request's unused words go as 0, not as
// whatever the stack held: the board ignores them, but nothing random is
// sent.
#include "gpio.h"

#include <pkfuncs.h>

namespace {

// One request; FALSE when the kernel call failed. `pReply` gets reply word 1.
BOOL GpioRequest(DWORD dwOp, DWORD dwLine, DWORD dwValue, DWORD* pReply) {
  GPIO_REQUEST in = {};
  GPIO_REQUEST out = {};
  in.dwOp = dwOp;
  in.dwLine = dwLine;
  in.dwValue = dwValue;
  BOOL ok = KernelIoControl(IOCTL_HAL_BOARD_GPIO, &in, sizeof(in), &out, sizeof(out), NULL);
  if (pReply) *pReply = ok ? out.dwLine : 0;
  return ok;
}

int ReadLine(DWORD dwOp, DWORD dwLine) {
  DWORD reply = 0;
  GpioRequest(dwOp, dwLine, 0, &reply);
  return reply ? 1 : 0;
}

}  // namespace

int GetGpioInput(DWORD dwLine) { return ReadLine(GPIO_OP_READ, dwLine); }

int SetGpioOutput(DWORD dwLine, DWORD dwLevel) { return GpioRequest(GPIO_OP_WRITE, dwLine, dwLevel, NULL); }

int SetGpioIntEnable(DWORD dwLine, DWORD dwOn) { return GpioRequest(GPIO_OP_INT_ENABLE, dwLine, dwOn, NULL); }

int SetGpioIntEdge(DWORD dwLine, DWORD dwEdge) { return GpioRequest(GPIO_OP_INT_EDGE, dwLine, dwEdge, NULL); }

int ClearGpioInt(DWORD dwLine) { return GpioRequest(GPIO_OP_INT_CLEAR, dwLine, 0, NULL); }

int SetGpioDirection(DWORD dwLine, DWORD dwOutput) {
  return GpioRequest(GPIO_OP_DIRECTION, dwLine, dwOutput, NULL);
}

int GetGpioPowerStatus(DWORD dwLine) { return ReadLine(GPIO_OP_POWER_STATUS, dwLine); }
