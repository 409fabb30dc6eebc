// The system's side of COM3 for the deck simulator's tests.
#pragma once

#include <windows.h>

#include "core/device_open.h"
#include "devices/com_port.h"

// COM3 opened at the deck's 19200 baud; INVALID_HANDLE_VALUE when it fails.
inline HANDLE OpenDeckPort() {
  HANDLE port = hu::OpenDevice(u"COM3:", 0xC0000000u, 0, 0);
  if (port == INVALID_HANDLE_VALUE) return port;
  auto p = hu::ComPortOf(port);
  DCB dcb;
  if (!p->GetState(&dcb)) return port;
  dcb.BaudRate = 19200;
  p->SetState(&dcb);
  return port;
}
