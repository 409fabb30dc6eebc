// The filter graph: names, pins and connections (direct and through a
// filter of the graph), removal, state changes, event notification, and the
// interfaces it answers through its filters.
#include <gtest/gtest.h>
#include <windows.h>

#include "hu/testing.h"
#include "test_filters.h"

namespace {

using dshowtest::CLSID_PickySink;
using dshowtest::CLSID_TestSource;

// The caller gets the one reference that CoCreateInstance hands out and must release it. A failed
// creation is only recorded, so the test goes on, and p starts out null.
template <class T>
T* Make(REFCLSID clsid, REFIID iid) {
  T* p = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p)));
  return p;
}

// Walks the filter's pins and returns the first one of the wanted direction, or null if there is
// none. The reference that came with the pin passes to the caller; pins of the other direction are
// released here.
IPin* Pin(IBaseFilter* f, PIN_DIRECTION dir) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p = nullptr;
  IPin* found = nullptr;
  // found is tested before Next is called, so no further pin is fetched after a match; such a pin
  // would carry a reference that nothing releases.
  while (!found && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    if (d == dir)
      found = p;
    else
      p->Release();
  }
  e->Release();
  return found;
}

// The answer comes from the result code, not from the pointer. A successful ConnectedTo adds a
// reference to the peer, which is dropped here because a helper that kept it would upset the count
// in TearDown.
bool Connected(IPin* p) {
  IPin* peer = nullptr;
  HRESULT hr = p->ConnectedTo(&peer);
  if (peer) peer->Release();
  return SUCCEEDED(hr);
}

// Each test gets a fresh graph and is also a leak check: the number of live objects is noted
// before the graph is made and must be the same after it is gone. A test therefore has to release
// every pin, filter and interface it was given.
class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    hu::dshow::test::RegisterClass(CLSID_TestSource, dshowtest::MakeTestSource);
    hu::dshow::test::RegisterClass(CLSID_PickySink, dshowtest::MakePickySink);
    // Taken before the graph is created, so the graph itself counts as left over if a forgotten
    // reference keeps it alive.
    before_ = hu::dshow::test::LiveObjects();
    graph_ = Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
  }
  // The order matters: the graph goes first and lets go of its filters, then the hooks are reset,
  // and only then are the objects counted, with COM still initialised. graph_ is null when a test
  // has already released the graph itself.
  void TearDown() override {
    if (graph_) graph_->Release();
    hu::dshow::test::Reset();
    EXPECT_EQ(before_, hu::dshow::test::LiveObjects()) << "objects left after teardown";
    CoUninitialize();
  }
  // The returned reference belongs to the test and is separate from the one the graph holds, so a
  // filter can still be used after RemoveFilter.
  IBaseFilter* Add(REFCLSID clsid, const WCHAR* name) {
    IBaseFilter* f = Make<IBaseFilter>(clsid, IID_IBaseFilter);
    EXPECT_EQ(S_OK, graph_->AddFilter(f, name));
    return f;
  }

  hu::test::Unit unit_;
  long before_ = 0;
  IGraphBuilder* graph_ = nullptr;
};

TEST_F(Graph, NamesAreExactAndUnique) {
  IBaseFilter* r = Add(CLSID_MP2530F_MES_VID_RENDERER, u"MES_VID_Renderer");
  IBaseFilter* other = Make<IBaseFilter>(CLSID_MP2530F_MES_VID_RENDERER, IID_IBaseFilter);
  EXPECT_EQ(VFW_E_DUPLICATE_NAME, graph_->AddFilter(other, u"MES_VID_Renderer"));
  EXPECT_EQ(VFW_E_DUPLICATE_NAME, graph_->AddFilter(r, u"Another name"));  // already in
  EXPECT_EQ(S_OK, graph_->AddFilter(other, u"MES_VID_Renderer2"));

  struct Case {
    const WCHAR* name;
    // Null means that the lookup must fail. The loop derives the expected result code from it as
    // well, so a row needs no code of its own.
    IBaseFilter* expect;
  } cases[] = {
      {u"MES_VID_Renderer", r}, {u"MES_VID_Renderer2", other}, {u"MES_VID", nullptr},
      {u"mes_vid_renderer", nullptr}, {u"MES_VID_Renderer ", nullptr}, {u"", nullptr},
  };
  // Only the whole name in its exact spelling finds a filter. A prefix, another letter case, a
  // trailing blank and an empty name all give VFW_E_NOT_FOUND and a null pointer.
  for (const Case& c : cases) {
    IBaseFilter* f = nullptr;
    HRESULT hr = graph_->FindFilterByName(c.name, &f);
    EXPECT_EQ(c.expect ? S_OK : VFW_E_NOT_FOUND, hr);
    EXPECT_EQ(c.expect, f);
    if (f) f->Release();
  }
  FILTER_INFO info;
  ASSERT_EQ(S_OK, r->QueryFilterInfo(&info));
  EXPECT_EQ(std::u16string(u"MES_VID_Renderer"), std::u16string(info.achName));
  EXPECT_EQ(static_cast<IFilterGraph*>(graph_), info.pGraph);
  // QueryFilterInfo returns the graph with a reference added. If it stayed, the graph would
  // outlive TearDown.
  info.pGraph->Release();
  EXPECT_EQ(S_OK, graph_->RemoveFilter(r));
  // The test's own reference keeps r alive after the first removal, so the same pointer can be
  // passed again, now as a filter the graph doesn't hold.
  EXPECT_EQ(VFW_E_NOT_FOUND, graph_->RemoveFilter(r));
  r->Release();
  other->Release();
}

TEST_F(Graph, ConnectsDirectlyElseThroughAFilterOfTheGraph) {
  IBaseFilter* src = Add(CLSID_TestSource, u"src");
  IBaseFilter* picky = Add(CLSID_PickySink, u"sink");
  IPin* out = Pin(src, PINDIR_OUTPUT);
  IPin* in = Pin(picky, PINDIR_INPUT);
  // Nothing in between yet: the sink refuses the source.
  EXPECT_EQ(VFW_E_CANNOT_CONNECT, graph_->Connect(out, in));
  EXPECT_FALSE(Connected(out));
  // Added only after the first attempt has failed, so the same call with the same two pins now
  // succeeds through this filter and nothing else has changed.
  IBaseFilter* vpp = Add(CLSID_MP2530F_VPPTRANSFILTER, u"vpp");
  EXPECT_EQ(S_OK, graph_->Connect(out, in));
  IPin* vin = Pin(vpp, PINDIR_INPUT);
  IPin* vout = Pin(vpp, PINDIR_OUTPUT);
  IPin* peer = nullptr;
  ASSERT_EQ(S_OK, out->ConnectedTo(&peer));
  // Comparing pins by pointer shows the whole path: out leads to vin, and below, the sink's input
  // leads back to vout.
  EXPECT_EQ(vin, peer);
  peer->Release();
  ASSERT_EQ(S_OK, in->ConnectedTo(&peer));
  EXPECT_EQ(vout, peer);
  peer->Release();
  // The peer of out is vin, not in, yet the call is refused: a pin holds one connection, whatever
  // other pin is offered.
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, out->Connect(in, nullptr));

  // Frames pass pin to pin while the graph runs.
  IMediaControl* mc = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc)));
  ASSERT_EQ(S_OK, mc->Run());
  auto frame = std::make_shared<hu::dshow::Frame>();
  hu::dshow::BasePin::From(out)->Deliver(frame);
  // One frame given to the source's output arrives once at the sink, having passed through vpp on
  // the way.
  EXPECT_EQ(1, static_cast<dshowtest::PickySink*>(picky)->frames);
  OAFilterState st;
  mc->GetState(0, &st);
  EXPECT_EQ(State_Running, st);
  mc->Stop();
  hu::dshow::BasePin::From(out)->Deliver(frame);  // a stopped sink takes nothing
  EXPECT_EQ(1, static_cast<dshowtest::PickySink*>(picky)->frames);
  mc->Release();

  // Removing the middle filter breaks both of its connections first.
  EXPECT_EQ(S_OK, graph_->RemoveFilter(vpp));
  // The outer pins must be free again too, not just those of the removed filter. vpp itself still
  // exists through the test's reference, which is why vin can be asked.
  EXPECT_FALSE(Connected(out));
  EXPECT_FALSE(Connected(in));
  EXPECT_FALSE(Connected(vin));
  for (IUnknown* u : std::initializer_list<IUnknown*>{out, in, vin, vout, src, picky, vpp}) u->Release();
}

TEST_F(Graph, ConnectionFailsWhenTheHookSaysSo) {
  IBaseFilter* src = Add(CLSID_MP2530F_VIPSRCFILTER, u"src");
  IBaseFilter* r = Add(CLSID_MP2530F_MES_VID_RENDERER, u"r");
  IPin* out = Pin(src, PINDIR_OUTPUT);
  IPin* in = Pin(r, PINDIR_INPUT);
  // The hook makes connections to this renderer class fail with the given code. Connect has to
  // pass that code on unchanged and leave the source's pin unconnected.
  hu::dshow::test::FailConnect(CLSID_MP2530F_MES_VID_RENDERER, E_UNEXPECTED);
  EXPECT_EQ(E_UNEXPECTED, graph_->Connect(out, in));
  EXPECT_FALSE(Connected(out));
  // Clears the hook, so the same Connect on the same pins now succeeds.
  hu::dshow::test::Reset();
  EXPECT_EQ(S_OK, graph_->Connect(out, in));
  EXPECT_EQ(S_OK, graph_->Disconnect(in));
  // Disconnect acts on one pin only. A second call on in finds nothing to break and gives S_FALSE,
  // while out still has its own side and gives S_OK below. Both ends have to be disconnected.
  EXPECT_EQ(S_FALSE, graph_->Disconnect(in));
  EXPECT_EQ(S_OK, graph_->Disconnect(out));
  for (IUnknown* u : std::initializer_list<IUnknown*>{out, in, src, r}) u->Release();
}

// The test takes the posted messages with PeekMessage and doesn't dispatch them, so default
// handling is enough.
LRESULT CALLBACK Quiet(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST_F(Graph, QueuedEventPostsTheNotifyMessage) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = Quiet;
  wc.lpszClassName = TEXT("HuGraphTest");
  RegisterClass(&wc);
  HWND hwnd = CreateWindow(TEXT("HuGraphTest"), TEXT("owner"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  ASSERT_TRUE(hwnd);
  IBaseFilter* src = Add(CLSID_TestSource, u"src");
  IMediaEventEx* me = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&me)));
  LONG code;
  LONG_PTR p1, p2;
  // With a timeout of 0 an empty queue answers E_ABORT at once instead of waiting.
  EXPECT_EQ(E_ABORT, me->GetEvent(&code, &p1, &p2, 0));
  // 0x6CE is the message to post and 7 the value that comes back in its lParam, both checked in
  // the loop below.
  ASSERT_EQ(S_OK, me->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), 0x6CE, 7));
  static_cast<dshowtest::TestSource*>(src)->NotifyEvent(EC_COMPLETE, 1, 2);
  static_cast<dshowtest::TestSource*>(src)->NotifyEvent(EC_USERABORT, 0, 0);
  MSG msg;
  int posted = 0;
  // The same number as lower and upper limit lets through the notify message alone, so other
  // window messages can't change the count.
  while (PeekMessage(&msg, hwnd, 0x6CE, 0x6CE, PM_REMOVE)) {
    EXPECT_EQ(7, msg.lParam);
    posted++;
  }
  EXPECT_EQ(2, posted);
  // Taking the window messages did not take the events. They come out in the order they were told,
  // the first with its parameters 1 and 2, and then the queue is empty.
  ASSERT_EQ(S_OK, me->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(1, p1);
  EXPECT_EQ(2, p2);
  EXPECT_EQ(S_OK, me->FreeEventParams(code, p1, p2));
  ASSERT_EQ(S_OK, me->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_USERABORT, code);
  EXPECT_EQ(E_ABORT, me->GetEvent(&code, &p1, &p2, 0));
  // No window: queued, nothing posted.
  me->SetNotifyWindow(0, 0, 0);
  static_cast<dshowtest::TestSource*>(src)->NotifyEvent(EC_COMPLETE, 0, 0);
  // Limits of 0 and 0 match every message, so this proves that nothing at all was posted; the
  // event itself is still read on the next line.
  EXPECT_FALSE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(S_OK, me->GetEvent(&code, &p1, &p2, 0));
  me->Release();
  src->Release();
  // The window goes first, because a window class can't be unregistered while one of its windows
  // exists.
  DestroyWindow(hwnd);
  UnregisterClass(TEXT("HuGraphTest"), NULL);
}

// The interfaces are fetched while the graph is empty and used again after filters are added. The
// same pointers must then work, so the graph has to look for a suitable filter at the time of each
// call.
TEST_F(Graph, AnswersThroughItsFilters) {
  IVideoWindow* vw = nullptr;
  IBasicVideo* bv = nullptr;
  IBasicAudio* ba = nullptr;
  IMediaSeeking* ms = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&vw)));
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&bv)));
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&ba)));
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)));
  LONG v = 0;
  DWORD caps = 0;
  // No renderer, no seekable source yet.
  EXPECT_EQ(E_NOINTERFACE, vw->put_Visible(OATRUE));
  EXPECT_EQ(E_NOINTERFACE, bv->SetDestinationPosition(0, 0, 10, 10));
  EXPECT_EQ(E_NOTIMPL, ms->GetCapabilities(&caps));
  // The graph keeps the volume with no sound device; a missing file is not found.
  EXPECT_EQ(S_OK, ba->put_Volume(-100));
  EXPECT_EQ(S_OK, ba->get_Volume(&v));
  EXPECT_EQ(-100, v);
  EXPECT_EQ(VFW_E_NOT_FOUND, graph_->RenderFile(u"\\movie.avi", nullptr));

  IBaseFilter* r = Add(CLSID_MP2530F_MES_VID_RENDERER, u"any renderer name");
  IBaseFilter* src = Add(CLSID_TestSource, u"src");
  EXPECT_EQ(S_OK, vw->put_Visible(OATRUE));
  EXPECT_EQ(S_OK, vw->get_Visible(&v));
  EXPECT_EQ(OATRUE, v);
  EXPECT_EQ(S_OK, vw->SetWindowPosition(1, 2, 3, 4));
  EXPECT_EQ(S_OK, bv->SetDestinationPosition(5, 6, 7, 8));
  hu::dshow::test::RendererState s = hu::dshow::test::Renderer();
  EXPECT_EQ(std::u16string(u"any renderer name"), s.name);
  EXPECT_TRUE(s.visible);
  // right and bottom hold the width and height as passed, not edges: SetWindowPosition(1, 2, 3, 4)
  // leaves 3 in right, not 1 + 3 = 4, and the destination's height 8 is in bottom.
  EXPECT_EQ(3, s.window.right);
  EXPECT_EQ(8, s.destination.bottom);
  // Positions are in units of 100 ns, so 30000000 is 3 seconds.
  LONGLONG d = 0, pos = 30000000;
  EXPECT_EQ(S_OK, ms->GetDuration(&d));
  EXPECT_EQ(dshowtest::TestSource::kDuration, d);
  EXPECT_EQ(S_OK, ms->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  EXPECT_EQ(30000000, static_cast<dshowtest::TestSource*>(src)->pos_);
  for (IUnknown* u : std::initializer_list<IUnknown*>{vw, bv, ba, ms, r, src}) u->Release();
}

// A source that tells the graph of an event as it stops, as a playing
// source's thread may tell one while the graph's last reference goes.
class EventAtStop : public dshowtest::TestSource {
 public:
  // Counts the changes to the stopped state, which is how the test sees whether the graph ended
  // once or twice.
  int told = 0;

 protected:
  // Calls back into the graph from inside the graph's own stop. Changes to other states tell
  // nothing and are not counted.
  HRESULT OnState(FILTER_STATE, FILTER_STATE to) override {
    if (to == State_Stopped) {
      told++;
      NotifyEvent(EC_COMPLETE, 0, 0);
    }
    return S_OK;
  }
};

TEST_F(Graph, AnEventToldWhileTheGraphEndsLeavesItEnded) {
  auto* src = new EventAtStop;  // the test's reference, read after the graph is gone
  ASSERT_EQ(S_OK, graph_->AddFilter(src, u"src"));
  IMediaControl* mc = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc)));
  ASSERT_EQ(S_OK, mc->Run());
  // Has to go before graph_, or this reference would keep the graph alive past the Release below.
  mc->Release();
  // The graph stops its filters once as it ends; the event reaches a
  // graph still whole and does not start its end a second time.
  graph_->Release();
  // Keeps TearDown from releasing the graph a second time.
  graph_ = nullptr;
  // The test never calls Stop, so the single count comes from the end of the graph. A second end,
  // started by the event, would show here as 2.
  EXPECT_EQ(1, src->told);
  src->Release();
}

TEST_F(Graph, ReleasingTheGraphEndsEveryFilterEvenConnected) {
  IBaseFilter* src = Add(CLSID_MP2530F_VIPSRCFILTER, u"MES_VIP_Source");
  // The test drops its reference at once, so only the graph keeps this filter alive.
  Add(CLSID_MP2530F_VPPTRANSFILTER, u"MES_VPP_Transform")->Release();
  IBaseFilter* r = Add(CLSID_MP2530F_MES_VID_RENDERER, u"MES_VID_Renderer");
  IPin* out = Pin(src, PINDIR_OUTPUT);
  IPin* in = Pin(r, PINDIR_INPUT);
  ASSERT_EQ(S_OK, graph_->Connect(out, in));
  // From here the test holds nothing but the graph. Connected pins refer to each other, so the
  // graph must break the connection as it ends, or the filters would remain and be counted.
  out->Release();
  in->Release();
  src->Release();
  r->Release();
  // TearDown releases the graph and counts what is left.
}

}  // namespace
