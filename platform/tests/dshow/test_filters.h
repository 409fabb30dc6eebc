// Filters of the tests' own, built on the layer's base: a seekable source
// with a duration that can raise graph events, and a sink that takes frames
// only from the post-processor (so that a connection must go through it).
#pragma once

#include <mes_filters.h>

#include "dshow/filter_base.h"
#include "hu/dshow_testing.h"

namespace dshowtest {

// Small filters give graph tests something to observe: the source keeps a position and counts the
// seeks that reach it, while the sink counts frames and restricts who may connect to it. Neither
// advances the position nor makes frames by itself, so a test drives them through the graph and
// then reads the public fields.
DEFINE_GUID(CLSID_TestSource, 0x7E570001, 0x0000, 0x4000, 0x80, 0x00, 0x54, 0x45, 0x53, 0x54, 0x00, 0x01);
DEFINE_GUID(CLSID_PickySink, 0x7E570002, 0x0000, 0x4000, 0x80, 0x00, 0x54, 0x45, 0x53, 0x54, 0x00, 0x02);

class TestSource : public hu::dshow::BaseFilter, public IMediaSeeking {
 public:
  static constexpr LONGLONG kDuration = 95000000;  // 9.5 s
  TestSource() : BaseFilter(CLSID_TestSource) { out = AddPin(PINDIR_OUTPUT, u"Out"); }
  HU_COM_OBJECT
  STDMETHODIMP GetCapabilities(DWORD* caps) override {
    *caps = caps_;
    return S_OK;
  }
  STDMETHODIMP GetDuration(LONGLONG* d) override {
    *d = kDuration;
    return S_OK;
  }
  STDMETHODIMP GetStopPosition(LONGLONG* s) override {
    *s = kDuration;
    return S_OK;
  }
  STDMETHODIMP GetCurrentPosition(LONGLONG* c) override {
    *c = pos_;
    return S_OK;
  }
  // Only flags that are exactly absolute positioning move the position and count as a seek; other
  // or combined flags return S_OK and change nothing. Neither caps_ nor the stop position is
  // consulted.
  STDMETHODIMP SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override {
    if (cf == AM_SEEKING_AbsolutePositioning) {
      pos_ = *c;
      seeks++;
    }
    return S_OK;
  }
  STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* s) override {
    *c = pos_;
    *s = kDuration;
    return S_OK;
  }
  void SetCaps(DWORD caps) { caps_ = caps; }
  hu::dshow::BasePin* out;
  LONGLONG pos_ = 0;
  int seeks = 0;

 protected:
  IUnknown* Find(REFIID riid) override {
    // IMediaSeeking is a second base, so the cast is needed to hand out that base's own pointer.
    if (riid == IID_IMediaSeeking) return static_cast<IMediaSeeking*>(this);
    return BaseFilter::Find(riid);
  }

 private:
  DWORD caps_ = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;
};

class PickySink : public hu::dshow::BaseFilter {
 public:
  PickySink() : BaseFilter(CLSID_PickySink) { AddPin(PINDIR_INPUT, u"In"); }
  // Judges the peer by its filter's class id, whichever of its pins is offered.
  bool Accepts(hu::dshow::BasePin*, hu::dshow::BasePin* from) override {
    return from->filter()->clsid() == CLSID_MP2530F_VPPTRANSFILTER;
  }
  void Receive(hu::dshow::BasePin*, const hu::dshow::FramePtr& f) override { frames++; }
  int frames = 0;
};

// Goes through IBaseFilter because IUnknown is reached by two bases, and a direct conversion would
// be ambiguous.
inline HRESULT MakeTestSource(IUnknown** out) {
  *out = static_cast<IBaseFilter*>(new TestSource);
  return S_OK;
}
inline HRESULT MakePickySink(IUnknown** out) {
  *out = static_cast<IBaseFilter*>(new PickySink);
  return S_OK;
}

}  // namespace dshowtest
