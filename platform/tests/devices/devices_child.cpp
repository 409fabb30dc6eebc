// Helper process of the device tests; joins the unit named by HU_UNIT.
//   devices_child increment   opens TST1:, increments the driver's counter,
//                             exits with the new value
//   devices_child line N V    drives board line N to V; exits 0 on success
//   devices_child video P S   sets video port P's status word to S; exits 0
//   devices_child rds         maps the RDS ring, checks words 0-1 (123,
//                             0xBEEF), writes 0x5555 to word 2; exits 0
//   devices_child interrupt   binds an event to IRQ 62, raises the IRQ and
//                             waits for the event; exits 0 when it came
#include <ceddk.h>
#include <nkintr.h>
#include <pkfuncs.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "device_io.h"
#include "devices/board_control.h"

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "increment") {
    HANDLE h = hu::test::Open(u"TST1:");
    if (h == INVALID_HANDLE_VALUE) return 100;
    DWORD v = 0;
    if (!hu::test::Ioctl(h, 0x4, nullptr, 0, &v, 4, nullptr)) return 101;
    CloseHandle(h);
    return static_cast<int>(v);
  }
  if (cmd == "line" && argc == 4) {
    DWORD in[17] = {6, static_cast<DWORD>(atoi(argv[2])), static_cast<DWORD>(atoi(argv[3]))};
    DWORD out[17] = {};
    return KernelIoControl(0x01013F9F, in, sizeof(in), out, sizeof(out), NULL) ? 0 : 1;
  }
  if (cmd == "video" && argc == 4)
    return hu::board::SetVideoRaw(static_cast<uint32_t>(strtoul(argv[2], nullptr, 0)),
                                  static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)))
               ? 0
               : 1;
  if (cmd == "rds") {
    PHYSICAL_ADDRESS pa;
    pa.QuadPart = 0x01F00000;
    auto* ring = static_cast<volatile uint16_t*>(MmMapIoSpace(pa, 0x100000, FALSE));
    if (!ring) return 2;
    if (ring[0] != 123 || ring[1] != 0xBEEF) return 3;
    ring[2] = 0x5555;
    MmUnmapIoSpace(const_cast<uint16_t*>(ring), 0x100000);
    return 0;
  }
  if (cmd == "interrupt") {
    DWORD irq = 62, sysintr = 0;
    if (!KernelIoControl(IOCTL_HAL_REQUEST_SYSINTR, &irq, sizeof(irq), &sysintr, sizeof(sysintr), NULL)) return 2;
    HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
    if (!InterruptInitialize(sysintr, ev, NULL, 0)) return 3;
    if (!hu::board::PulseIrq(irq)) return 4;
    DWORD wait = WaitForSingleObject(ev, 5000);
    InterruptDisable(sysintr);
    KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &sysintr, sizeof(sysintr), NULL, 0, NULL);
    CloseHandle(ev);
    OutputDebugString(wait == WAIT_OBJECT_0 ? TEXT("the interrupt came\r\n") : TEXT("no interrupt\r\n"));
    return wait == WAIT_OBJECT_0 ? 0 : 5;
  }
  return 99;
}
