// The sibling programs that are not part of the system: their file names
// under \NAND Flash\APP\ and the windows they show, found by name by the
// system. Until a real program exists, the launcher installs the stand-in
// under the file name and the stand-in creates these windows.
//
// Windows: a front end's main window is a visible full-screen top-level
// window (800x480), as the program shows itself when started as a source;
// a shell or service window is hidden (zero-size).
#pragma once

#include <vector>

namespace hu {

struct StandInWindow {
  const char16_t* title;  // also its class name
  bool visible;           // full-screen and shown, or hidden
};

struct StandIn {
  const char16_t* file;  // in \NAND Flash\APP\ (case as the system starts it)
  std::vector<StandInWindow> windows;
};

inline const std::vector<StandIn>& StandIns() {
  static const std::vector<StandIn> table = {
      {u"Radio.exe", {{u"KVO_RadioShell", false}, {u"KVO_Radio", true}}},
      {u"Ipod.exe", {{u"KVO_Ipod", true}}},
      {u"sathub.exe", {{u"KVO_SdarsShell", false}, {u"KVO_Satradio", true}}},
      {u"TV.exe", {{u"KVO_Tellyhub", false}, {u"KVO_TV", true}}},
      {u"DVBT.exe", {{u"KVO_DvbT", true}}},
      {u"Bluetooth.exe", {{u"KVO_BlueTooth", true}}},
      {u"movieplay.exe", {{u"KVO_Video", true}}},
      {u"tuneplay.exe", {{u"KVO_Audio", true}}},
      {u"photoview.exe", {{u"KVO_Photo", true}}},
      {u"Internet.exe", {{u"KVO_Internet", true}}},
      {u"Fenwatch.exe", {{u"KVO_Fenwatch", true}}},
      {u"vidframe.exe", {{u"KVO_Ghost_CWM_Frame", false}, {u"KVO_MsVoxa", true}}},
      {u"Navigation.exe", {{u"Lumo", true}}},
  };
  return table;
}

}  // namespace hu
