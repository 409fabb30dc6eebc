/*
 * Holds one counted reference to the filter graph it is given and hands out further ones to
 * callers.
 */
#include "dshow/capture_builder.h"

namespace hu::dshow {

CaptureBuilder::~CaptureBuilder() { SafeRelease(graph_); }

STDMETHODIMP CaptureBuilder::SetFiltergraph(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  // Counted before the old one is released, so that setting the same graph again cannot destroy
  // it.
  graph->AddRef();
  SafeRelease(graph_);
  graph_ = graph;
  return S_OK;
}

STDMETHODIMP CaptureBuilder::GetFiltergraph(IGraphBuilder** graph) {
  if (!graph) return E_POINTER;
  *graph = graph_;
  if (!graph_) return E_UNEXPECTED;
  graph_->AddRef();
  return S_OK;
}

IUnknown* CaptureBuilder::Find(REFIID riid) {
  return riid == IID_IUnknown || riid == IID_ICaptureGraphBuilder2 ? static_cast<ICaptureGraphBuilder2*>(this)
                                                                   : nullptr;
}

}  // namespace hu::dshow
