// COM on the platform: the per-thread initialisation count and its modes,
// creation from the class table, and the test hooks' failures.
#include <gtest/gtest.h>
#include <mes_filters.h>
#include <windows.h>

#include <thread>

#include "hu/dshow_testing.h"
#include "hu/testing.h"

namespace {

// Drives CoInitializeEx, CoCreateInstance and CoUninitialize and checks the result codes and the
// number of live objects. The first test walks one thread through a table of steps whose order
// matters, because each result depends on the count and mode left by the earlier ones; a second
// thread then starts from zero. The second test makes creation and interface queries fail, by bad
// arguments and by hooks, and checks that no object is left behind.
TEST(Com, InitialisationCountsPerThreadAndKeepsItsMode) {
  hu::test::Unit unit;
  struct Step {
    enum { kInit, kUninit, kCreate } what;
    DWORD mode;
    HRESULT expect;
  };
  // The count runs 1, 2, 2 over the three initialisations: S_FALSE still counts, the changed mode
  // does not. So two uninitialisations bring it to zero, where creation fails again and another
  // mode is accepted.
  const Step steps[] = {
      {Step::kCreate, 0, CO_E_NOTINITIALIZED},
      {Step::kInit, COINIT_MULTITHREADED, S_OK},
      {Step::kInit, COINIT_MULTITHREADED, S_FALSE},
      {Step::kInit, COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE},  // not counted
      {Step::kCreate, 0, S_OK},
      {Step::kUninit, 0, S_OK},
      {Step::kCreate, 0, S_OK},  // one count left
      {Step::kUninit, 0, S_OK},
      {Step::kCreate, 0, CO_E_NOTINITIALIZED},
      {Step::kInit, COINIT_APARTMENTTHREADED, S_OK},  // a new mode once at zero
      {Step::kUninit, 0, S_OK},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    if (s.what == Step::kInit) {
      EXPECT_EQ(s.expect, CoInitializeEx(NULL, s.mode));
    } else if (s.what == Step::kUninit) {
      CoUninitialize();
    } else {
      IGraphBuilder* g = nullptr;
      EXPECT_EQ(s.expect, CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                           reinterpret_cast<void**>(&g)));
      if (g) g->Release();
    }
  }
  // Another thread has a count of its own.
  ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
  HRESULT other = S_FALSE;
  std::thread([&] {
    // Succeeds with the other mode although the main thread holds a multithreaded initialisation
    // at this moment.
    other = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(S_OK, other);
  CoUninitialize();
}

TEST(Com, CreationFailsAsAskedAndLeavesNothing) {
  hu::test::Unit unit;
  ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
  // Taken as a baseline, so the final check does not depend on the number being zero here.
  long before = hu::dshow::test::LiveObjects();
  IBaseFilter* f = nullptr;
  // An interface id stands where a class id belongs, so no class matches it.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(IID_IPin, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&f)));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_MP2530F_VIPSRCFILTER, NULL, CLSCTX_LOCAL_SERVER,
                                                  IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  // A class asked for an interface it does not have.
  EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(CLSID_MP2530F_VIPSRCFILTER, NULL, CLSCTX_INPROC_SERVER,
                                            IID_IMES_VID_RENDERER, reinterpret_cast<void**>(&f)));
  EXPECT_EQ(nullptr, f);
  hu::dshow::test::FailCreate(CLSID_MP2530F_VIPSRCFILTER, E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, CoCreateInstance(CLSID_MP2530F_VIPSRCFILTER, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            reinterpret_cast<void**>(&f)));
  hu::dshow::test::FailQuery(CLSID_MP2530F_MES_VID_RENDERER, IID_IMES_VID_RENDERER2, E_NOINTERFACE);
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MP2530F_MES_VID_RENDERER, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  void* r2 = nullptr;
  EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IMES_VID_RENDERER2, &r2));
  void* r1 = nullptr;
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IMES_VID_RENDERER, &r1));
  // The query added a reference of its own; both this one and f have to be released for the count
  // to return to the baseline.
  static_cast<IUnknown*>(r1)->Release();
  f->Release();
  hu::dshow::test::Reset();
  EXPECT_EQ(before, hu::dshow::test::LiveObjects());
  CoUninitialize();
}

}  // namespace
