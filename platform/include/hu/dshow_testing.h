// Test hooks of the graph layer: make a class's creation, an interface
// query or a connection fail, count live objects and status reads, register
// a filter class of the test's own, read the video renderer's state, and
// push frames through the running graphs now rather than on their clock.
#pragma once

#include <dshow.h>
#include <stdint.h>

#include <string>

namespace hu::dshow::test {

// CoCreateInstance of `clsid` fails with `hr` until Reset.
void FailCreate(REFCLSID clsid, HRESULT hr);
// QueryInterface for `iid` on objects of `clsid` fails with `hr`.
void FailQuery(REFCLSID clsid, REFIID iid, HRESULT hr);
// Connections of pins of filters of `clsid` fail with `hr`.
void FailConnect(REFCLSID clsid, HRESULT hr);
void Reset();

// Objects of the layer alive in this process.
long LiveObjects();
// Status reads of the video-input sources in this process.
uint64_t StatusReads();

typedef HRESULT (*ClassFactory)(IUnknown** out);
// Adds a class to the in-process class table (replacing one of the same id).
void RegisterClass(REFCLSID clsid, ClassFactory make);

// The video renderer most recently made in this process, as it stands.
struct RendererState {
  bool exists = false;
  std::u16string name;  // the name it was added to the graph under
  OAHWND owner = 0, drain = 0;
  LONG style = 0, style_ex = 0;
  bool visible = false, auto_show = true, full_screen = false, aspect = false;
  RECT window = {};       // {left, top, width, height}
  RECT destination = {};  // {left, top, width, height}; width 0: none set
  bool display[3] = {};   // by device (1 own screen, 2 rear)
  RECT rear = {};         // {x, y, width, height} on the rear output; width 0: the whole
  bool rear_stretch = true;
  bool attached = true;   // false: the unit's own screen is left alone
  uint64_t frames = 0;    // frames received
};
RendererState Renderer();

// Every running or paused video source of this process delivers one frame
// now, on the calling thread.
void PushFrames();

// Waits (in real time, up to 1 s) until every playing file source has sent
// what was due on the unit clock and waits for its next time, or has ended.
// The earliest unit time one waits for (~0 when none): a manual clock
// should not pass it before the server holds that deadline.
uint64_t SettleSources();

}  // namespace hu::dshow::test
