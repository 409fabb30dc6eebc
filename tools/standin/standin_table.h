// The sibling programs that are not part of the system: their file names
// under \NAND Flash\APP\ and the windows they show, found by name by the
// system. Until a real program exists, the launcher installs the stand-in
// under the file name and the stand-in creates these windows.
//
// Windows: a front end's main window is a visible full-screen top-level
// window (800x480), as the program shows itself when started as a source;
// a shell or service window is hidden (zero-size).
//
// A program that is one of the conductor's sources reports itself up to
// the conductor (WM_SOURCE_STATE source, 1) once its windows exist and down
// (source, 0) when it ends, as the program does. vidframe and sathub, which
// run from the shell's start, play their sources when the shell asks for
// them (WM_SOURCE_PLAY_CTRL, WM_REAR_AUX_SELECT) and report those up and
// down; sathub also tells the shell its tuner (WM_SDARS_STATE).
#pragma once

#include <vector>

namespace hu {

struct StandInWindow {
  const char16_t* title;  // also its class name
  bool visible;           // full-screen and shown, or hidden
  // A full-screen window that waits to be brought forward: the program runs
  // in the background from the shell's start (the radio, started with
  // CreateProcess) and must not cover the home screen until it is chosen;
  // started to be shown (SW_SHOWNORMAL), it comes up shown.
  bool starts_hidden = false;
  // A screen of a source the program is never started for: it shows only
  // when the shell asks for that source, however the program was started.
  bool shown_when_asked = false;
};

struct StandIn {
  const char16_t* file;  // in \NAND Flash\APP\ (case as the system starts it)
  std::vector<StandInWindow> windows;
  int source = -1;  // the conductor's source index it reports; -1 none
};

inline const std::vector<StandIn>& StandIns() {
  static const std::vector<StandIn> table = {
      {u"Radio.exe", {{u"KVO_RadioShell", false}, {u"KVO_Radio", true, true}}, 1},
      {u"Ipod.exe", {{u"KVO_Ipod", true}}, 3},
      // The satellite radio's shell runs from the shell's start: it tells
      // its tuner and plays when the shell asks (as vidframe, below).
      {u"sathub.exe", {{u"KVO_SdarsShell", false}, {u"KVO_Satradio", true, true}}},
      {u"TV.exe", {{u"KVO_TV", true}}, 5},
      {u"DVBT.exe", {{u"KVO_DvbT", true}}, 5},
      {u"Bluetooth.exe", {{u"KVO_BlueTooth", true}}, 6},
      {u"movieplay.exe", {{u"KVO_Video", true}}, 7},
      {u"tuneplay.exe", {{u"KVO_Audio", true}}, 8},
      {u"photoview.exe", {{u"KVO_Photo", true}}, 9},
      {u"Internet.exe", {{u"KVO_Internet", true}}, 11},
      {u"Fenwatch.exe", {{u"KVO_Fenwatch", true}}, 11},
      // The VOXA media (source 12) and rear media (source 4) screens wait
      // behind vidframe's hidden window until the shell asks for them. The
      // shell starts vidframe to be shown only as the VOXA media's program
      // (source 4's program file is Extern.exe): the rear media's screen
      // comes only with the shell's WM_REAR_AUX_SELECT.
      {u"vidframe.exe",
       {{u"KVO_Ghost_CWM_Frame", false},
        {u"KVO_MsVoxa", true, true},
        {u"KVO_Rear_Media", true, true, true}}},
      {u"Navigation.exe", {{u"Lumo", true}}},
      // The system's own programs, until they are built.
      {u"discplayer.exe", {{u"KVO_Loader", true}}, 2},
      {u"Extern.exe", {{u"KVO_Extern", true}}, 4},
      {u"backview.exe", {{u"KVO_Backview", true}}, 14},
      {u"layerctl.exe", {{u"KVO_Layerctl", false}}},
      {u"mediaplay.exe", {{u"KVO_Mediaplay", false}}},
      {u"tellyhub.exe", {{u"KVO_Tellyhub", false}}},
  };
  return table;
}

}  // namespace hu
