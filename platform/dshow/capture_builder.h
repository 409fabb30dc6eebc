// The capture graph builder: joined to a filter graph it is given.
#pragma once

#include <dshow.h>

#include "dshow/com_object.h"

namespace hu::dshow {

class CaptureBuilder : public ComObject, public ICaptureGraphBuilder2 {
 public:
  CaptureBuilder() : ComObject(CLSID_CaptureGraphBuilder2) {}
  ~CaptureBuilder() override;
  HU_COM_OBJECT

  STDMETHODIMP SetFiltergraph(IGraphBuilder* graph) override;
  STDMETHODIMP GetFiltergraph(IGraphBuilder** graph) override;

 protected:
  IUnknown* Find(REFIID riid) override;

 private:
  IGraphBuilder* graph_ = nullptr;  // held
};

}  // namespace hu::dshow
