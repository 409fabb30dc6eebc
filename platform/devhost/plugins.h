// What the unit's configuration asks the device host to load at start:
//   driver.XXXn=PATH   a stream driver for "XXXn:" (PATH: a CE path, or a
//                      host path for the board's own simulated devices)
//   plugin=PATH        a host library with `extern "C" int HuDevhostPlugin(void)`
//                      (simulators of register-level peripherals, which
//                      must run in the process that maps them)
#pragma once

namespace hu::devhost {

class DeviceHost;
void LoadUnitDrivers(DeviceHost& host);

}  // namespace hu::devhost
