// A graph saved into a storage file and made again from it; the storage
// file's cut-safe replacement and its checks on what it reads; the
// running-object table; the capture graph builder.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "dshow/persist.h"
#include "hu/testing.h"
#include "hu/testing_power_cut.h"
#include "test_filters.h"

namespace {

using dshowtest::CLSID_TestSource;
// Must stay unregistered: the unknown class case relies on its creation failing with
// REGDB_E_CLASSNOTREG.
DEFINE_GUID(CLSID_Gone, 0x7E57FFFF, 0x0000, 0x4000, 0x80, 0x00, 0x54, 0x45, 0x53, 0x54, 0x00, 0xFF);

// Keeps the low byte of each character, which is right for the ASCII names used here. Names that
// differ only in the high byte would come out alike.
std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; *s; s++) out += static_cast<char>(*s);
  return out;
}

// Unlike a fixture with one graph of its own, this one lets each test make its graphs, since
// saving and loading need two. Whatever a test creates it must also release, because TearDown
// compares the live objects with the count from SetUp.
class Persist : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    hu::dshow::test::RegisterClass(CLSID_TestSource, dshowtest::MakeTestSource);
    before_ = hu::dshow::test::LiveObjects();
  }
  void TearDown() override {
    hu::dshow::test::Reset();
    EXPECT_EQ(before_, hu::dshow::test::LiveObjects()) << "objects left after teardown";
    CoUninitialize();
  }
  static IGraphBuilder* NewGraph() {
    IGraphBuilder* g = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&g)));
    return g;
  }
  // The returned reference is the caller's, beside the one the graph holds.
  static IBaseFilter* Add(IGraphBuilder* g, REFCLSID clsid, LPCWSTR name) {
    IBaseFilter* f = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    EXPECT_EQ(S_OK, g->AddFilter(f, name));
    return f;
  }
  // The filter's name, its pins' names and where each leads, in one line.
  static std::string Describe(IGraphBuilder* g) {
    // The filters and pins appear in the order the graph lists them, so comparing two descriptions
    // also compares that order. A filter A with a single unconnected pin Out gives "A(Out ) ", and
    // an empty graph gives an empty string.
    std::string out;
    IEnumFilters* e = nullptr;
    g->EnumFilters(&e);
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      FILTER_INFO fi;
      f->QueryFilterInfo(&fi);
      // The info calls in this loop return counted pointers to the graph or the filter. Each is
      // released as soon as the name has been read, or the count in TearDown would not match.
      if (fi.pGraph) fi.pGraph->Release();
      out += Narrow(fi.achName) + "(";
      IEnumPins* pins = nullptr;
      f->EnumPins(&pins);
      IPin* p = nullptr;
      while (pins->Next(1, &p, nullptr) == S_OK) {
        PIN_INFO pi;
        p->QueryPinInfo(&pi);
        pi.pFilter->Release();
        out += Narrow(pi.achName);
        IPin* peer = nullptr;
        // Failure is the normal answer for an unconnected pin; then only the pin's name is
        // written, without an arrow.
        if (SUCCEEDED(p->ConnectedTo(&peer))) {
          PIN_INFO qi;
          peer->QueryPinInfo(&qi);
          FILTER_INFO qf;
          qi.pFilter->QueryFilterInfo(&qf);
          if (qf.pGraph) qf.pGraph->Release();
          out += "->" + Narrow(qf.achName) + "." + Narrow(qi.achName);
          qi.pFilter->Release();
          peer->Release();
        }
        out += " ";
        p->Release();
      }
      pins->Release();
      out += ") ";
      f->Release();
    }
    e->Release();
    return out;
  }
  // Creates the storage, writes the graph into its one stream and commits. After the first failure
  // the remaining steps are skipped, but the releases at the end still run, and the caller gets
  // the first error code.
  static HRESULT SaveGraph(IGraphBuilder* g, LPCWSTR path) {
    IStorage* storage = nullptr;
    HRESULT hr = StgCreateDocfile(path, STGM_CREATE | STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                  &storage);
    if (FAILED(hr)) return hr;
    IStream* stream = nullptr;
    hr = storage->CreateStream(TEXT("ActiveMovieGraph"), STGM_WRITE | STGM_CREATE | STGM_SHARE_EXCLUSIVE, 0, 0,
                               &stream);
    IPersistStream* persist = nullptr;
    if (SUCCEEDED(hr)) hr = g->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(hr)) hr = persist->Save(stream, TRUE);
    // The storage is transacted, so nothing reaches the file before this call. It comes after Save
    // has succeeded, which keeps a half-written stream from replacing an older file.
    if (SUCCEEDED(hr)) hr = storage->Commit(STGC_DEFAULT);
    // Both pointers start as null, so only what was really obtained is released; the storage goes
    // after its stream.
    if (persist) persist->Release();
    if (stream) stream->Release();
    storage->Release();
    return hr;
  }
  // The counterpart of SaveGraph, with the same handling of errors. It adds to the graph it is
  // given, and the result of Load comes back unchanged, so tests can check for a particular code.
  static HRESULT LoadGraph(IGraphBuilder* g, LPCWSTR path) {
    IStorage* storage = nullptr;
    HRESULT hr = StgOpenStorage(path, NULL, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE, NULL, 0, &storage);
    if (FAILED(hr)) return hr;
    IStream* stream = nullptr;
    hr = storage->OpenStream(TEXT("ActiveMovieGraph"), NULL, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    IPersistStream* persist = nullptr;
    if (SUCCEEDED(hr)) hr = g->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(hr)) hr = persist->Load(stream);
    if (persist) persist->Release();
    if (stream) stream->Release();
    storage->Release();
    return hr;
  }

  hu::test::Unit unit_;
  long before_ = 0;
};

TEST_F(Persist, ASavedGraphComesBackWithItsFiltersAndConnections) {
  IGraphBuilder* g = NewGraph();
  IBaseFilter* src = Add(g, CLSID_TestSource, TEXT("Camera"));
  IBaseFilter* vpp = Add(g, CLSID_MP2530F_VPPTRANSFILTER, TEXT("MES VPPTrans Filter"));
  // Stays unconnected, so the test also shows that a filter without any connection is saved.
  IBaseFilter* spare = Add(g, CLSID_TestSource, TEXT("Spare"));
  IPin *out = nullptr, *in = nullptr;
  ASSERT_EQ(S_OK, src->FindPin(TEXT("Out"), &out));
  IEnumPins* e = nullptr;
  vpp->EnumPins(&e);
  // Takes the first pin listed as the input; ConnectDirect below would fail on a pin that can't
  // accept the source.
  ASSERT_EQ(S_OK, e->Next(1, &in, nullptr));
  e->Release();
  // ConnectDirect puts no other filter in between, so the graph holds exactly the three filters
  // added above.
  ASSERT_EQ(S_OK, g->ConnectDirect(out, in, nullptr));
  out->Release();
  in->Release();
  std::string before = Describe(g);
  ASSERT_EQ(S_OK, SaveGraph(g, TEXT("\\NAND Flash\\graph.grf")));
  src->Release();
  vpp->Release();
  spare->Release();
  // The first graph is gone before the second is made, so names and connections can only come back
  // through the file.
  g->Release();

  IGraphBuilder* again = NewGraph();
  ASSERT_EQ(S_OK, LoadGraph(again, TEXT("\\NAND Flash\\graph.grf")));
  EXPECT_EQ(before, Describe(again));
  // Guards the comparison above, which would also pass if both descriptions lacked the connection.
  EXPECT_NE(std::string::npos, before.find("Camera(Out->MES VPPTrans Filter.")) << before;
  // Loading into a graph that holds those names already changes nothing.
  EXPECT_EQ(VFW_E_DUPLICATE_NAME, LoadGraph(again, TEXT("\\NAND Flash\\graph.grf")));
  // The refused load must leave no filter added twice and no connection changed.
  EXPECT_EQ(before, Describe(again));
  again->Release();
}

TEST_F(Persist, AGraphThatCannotBeMadeAgainIsRefused) {
  // A class that is gone, or an unknown pin, leaves the graph as it was.
  struct Case {
    const char* what;
    // Damages one field of a record that is otherwise valid, so the expected code can only come
    // from that field.
    std::function<void(hu::dshow::SavedGraph&)> spoil;
    HRESULT expected;
  } cases[] = {
      {"unknown class", [](auto& s) { s.filters[1].clsid = CLSID_Gone; }, REGDB_E_CLASSNOTREG},
      {"unknown pin", [](auto& s) { s.connections[0].to_pin = u"Nowhere"; }, VFW_E_NOT_FOUND},
  };
  for (const Case& c : cases) {
    hu::dshow::SavedGraph s;
    s.filters = {{CLSID_TestSource, u"A"}, {CLSID_MP2530F_VPPTRANSFILTER, u"B"}};
    // The numbers are indexes into filters: pin Out of filter 0, A, leads to pin In of filter 1,
    // B.
    s.connections = {{0, u"Out", 1, u"In"}};
    c.spoil(s);
    IStream* stream = hu::dshow::NewMemoryStream(hu::dshow::FormatGraph(s), false);
    IGraphBuilder* g = NewGraph();
    IPersistStream* persist = nullptr;
    ASSERT_EQ(S_OK, g->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    EXPECT_EQ(c.expected, persist->Load(stream)) << c.what;
    // Filter A can be made in both cases, and in the second so can B, where only the connection
    // fails. Whatever Load had already added must be taken out again before it returns.
    EXPECT_EQ("", Describe(g)) << c.what;
    persist->Release();
    stream->Release();
    g->Release();
  }
}

TEST_F(Persist, RecordsOutOfRangeAreRefusedWhole) {
  hu::dshow::SavedGraph good;
  good.filters = {{CLSID_TestSource, u"A"}, {CLSID_TestSource, u"B"}};
  // Joins two outputs, which no graph would connect. Parsing checks the form of the record only,
  // not whether the pins fit.
  good.connections = {{0, u"Out", 1, u"Out"}};
  std::vector<uint8_t> bytes = hu::dshow::FormatGraph(good);
  hu::dshow::SavedGraph parsed;
  // ParseGraph returns the number of bytes it used, here all of them, and 0 for a record it
  // refuses.
  EXPECT_EQ(bytes.size(), hu::dshow::ParseGraph(bytes.data(), bytes.size(), &parsed));
  // Every cut short record, and a connection to a filter that is not there.
  for (size_t n = 0; n < bytes.size(); n++) EXPECT_EQ(0u, hu::dshow::ParseGraph(bytes.data(), n, &parsed)) << n;
  // With two filters the valid indexes are 0 and 1, so 2 is the first one out of range.
  // FormatGraph writes it without complaint; the refusal has to come from ParseGraph.
  good.connections[0].to = 2;
  bytes = hu::dshow::FormatGraph(good);
  EXPECT_EQ(0u, hu::dshow::ParseGraph(bytes.data(), bytes.size(), &parsed));

  // The second stream has no bytes and must still come back under its name.
  hu::dshow::StreamMap streams = {{u"ActiveMovieGraph", {1, 2, 3}}, {u"Other", {}}};
  std::vector<uint8_t> file = hu::dshow::FormatStorage(streams);
  hu::dshow::StreamMap back;
  ASSERT_TRUE(hu::dshow::ParseStorage(file.data(), file.size(), &back));
  EXPECT_EQ(streams, back);
  // Starts with no bytes at all and ends one byte short of the whole file.
  for (size_t n = 0; n < file.size(); n++) EXPECT_FALSE(hu::dshow::ParseStorage(file.data(), n, &back)) << n;
  file.push_back(0);
  EXPECT_FALSE(hu::dshow::ParseStorage(file.data(), file.size(), &back)) << "bytes after the last stream";
}

TEST_F(Persist, StorageFilesOpenOnlyWhatTheyHold) {
  IStorage* s = nullptr;
  EXPECT_EQ(STG_E_FILENOTFOUND, StgOpenStorage(TEXT("\\NAND Flash\\none.grf"), NULL, STGM_READ, NULL, 0, &s));
  HANDLE h = CreateFile(TEXT("\\NAND Flash\\junk.grf"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  DWORD n = 0;
  WriteFile(h, "not a storage", 13, &n, NULL);
  CloseHandle(h);
  EXPECT_EQ(STG_E_INVALIDHEADER, StgOpenStorage(TEXT("\\NAND Flash\\junk.grf"), NULL, STGM_READ, NULL, 0, &s));
  // Without STGM_CREATE an existing file is not replaced, whatever it contains.
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, StgCreateDocfile(TEXT("\\NAND Flash\\junk.grf"), STGM_READWRITE, 0, &s));

  // A transacted storage reaches its file at Commit; a direct one also when
  // it is let go. A read-only one takes no writes.
  ASSERT_EQ(S_OK, StgCreateDocfile(TEXT("\\NAND Flash\\t.grf"), STGM_CREATE | STGM_READWRITE | STGM_TRANSACTED, 0, &s));
  IStream* st = nullptr;
  ASSERT_EQ(S_OK, s->CreateStream(TEXT("A"), STGM_WRITE, 0, 0, &st));
  IStream* refused = nullptr;
  // The same rule holds for streams: without STGM_CREATE, A is not made twice. A separate pointer
  // is used so that st still leads to the first stream.
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, s->CreateStream(TEXT("A"), STGM_WRITE, 0, 0, &refused));
  ASSERT_EQ(S_OK, st->Write("xyz", 3, &n));
  st->Release();
  // Let go without Commit, so the write is dropped. Not even an empty file may remain, as the next
  // open shows.
  s->Release();
  IStorage* r = nullptr;
  EXPECT_EQ(STG_E_FILENOTFOUND, StgOpenStorage(TEXT("\\NAND Flash\\t.grf"), NULL, STGM_READ, NULL, 0, &r))
      << "never committed";

  // Without STGM_TRANSACTED the storage is direct, so the bytes must be in the file after the last
  // Release, with no Commit.
  ASSERT_EQ(S_OK, StgCreateDocfile(TEXT("\\NAND Flash\\d.grf"), STGM_CREATE | STGM_READWRITE, 0, &s));
  ASSERT_EQ(S_OK, s->CreateStream(TEXT("A"), STGM_WRITE, 0, 0, &st));
  st->Write("xyz", 3, &n);
  st->Release();
  s->Release();
  ASSERT_EQ(S_OK, StgOpenStorage(TEXT("\\NAND Flash\\d.grf"), NULL, STGM_READ, NULL, 0, &r));
  ASSERT_EQ(S_OK, r->OpenStream(TEXT("A"), NULL, STGM_READ, 0, &st));
  char buf[8] = {};
  // Eight bytes are asked for and three are there, so the result is S_FALSE with n = 3. The zeroed
  // buffer ends the text for the string comparison.
  EXPECT_EQ(S_FALSE, st->Read(buf, sizeof(buf), &n));
  EXPECT_EQ(3u, n);
  EXPECT_STREQ("xyz", buf);
  // The stream takes its read-only mode from the way it was opened, and the storage itself refuses
  // a new stream in the same way.
  EXPECT_EQ(STG_E_ACCESSDENIED, st->Write("q", 1, &n));
  st->Release();
  EXPECT_EQ(STG_E_ACCESSDENIED, r->CreateStream(TEXT("B"), STGM_WRITE, 0, 0, &st));
  r->Release();
}

TEST_F(Persist, ACommitCutAtAnyStepLeavesTheOldOrTheNewStorage) {
  // Writes one version of the file: 1000 copies of the version's digit, so version 1 is all '1'.
  // This works for versions 0 to 9 only. A failing step makes it give up quietly, without a test
  // failure.
  auto save = [](int version) {
    IStorage* s = nullptr;
    if (FAILED(StgCreateDocfile(TEXT("\\NAND Flash\\cut.grf"), STGM_CREATE | STGM_READWRITE | STGM_TRANSACTED, 0, &s)))
      return;
    IStream* st = nullptr;
    if (SUCCEEDED(s->CreateStream(TEXT("V"), STGM_WRITE | STGM_CREATE, 0, 0, &st))) {
      std::string body(1000, static_cast<char>('0' + version));
      st->Write(body.data(), static_cast<ULONG>(body.size()), nullptr);
      st->Release();
      // The step that moves the new content into the file; all before it happens in the open
      // transaction.
      s->Commit(STGC_DEFAULT);
    }
    s->Release();
  };
  // Reads back which version the file holds. -1 stands for a file that won't open, a missing
  // stream or content that is not one whole version.
  auto load = []() -> int {
    IStorage* s = nullptr;
    if (FAILED(StgOpenStorage(TEXT("\\NAND Flash\\cut.grf"), NULL, STGM_READ, NULL, 0, &s))) return -1;
    IStream* st = nullptr;
    int v = -1;
    if (SUCCEEDED(s->OpenStream(TEXT("V"), NULL, STGM_READ, 0, &st))) {
      std::string body(1000, 0);
      ULONG n = 0;
      st->Read(body.data(), 1000, &n);
      // All 1000 bytes must be there and alike. A body with 600 bytes of '1' and 400 of '2'
      // belongs to neither version and gives -1.
      if (n == 1000 && body == std::string(1000, body[0])) v = body[0] - '0';
      st->Release();
    }
    s->Release();
    return v;
  };
  // The folder is the host's view of the CE path that save and load use.
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(unit_.fs() + "/NAND Flash", save, load);
  // With no cuts made, the check would pass without having tried anything.
  EXPECT_GT(r.cuts, 0);
}

TEST_F(Persist, TheRunningObjectTableHoldsAGraphUntilRevoked) {
  IGraphBuilder* g = NewGraph();
  IRunningObjectTable* rot = nullptr;
  IMoniker* name = nullptr;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, &rot));
  // The delimiter and the item are given apart; the display name below joins them into one text.
  ASSERT_EQ(S_OK, CreateItemMoniker(TEXT("!"), TEXT("FilterGraph 0000abcd pid 00000001"), &name));
  LPOLESTR text = nullptr;
  ASSERT_EQ(S_OK, name->GetDisplayName(NULL, NULL, &text));
  EXPECT_EQ(u"!FilterGraph 0000abcd pid 00000001", std::u16string(text));
  // The text was allocated for the caller, who has to free it with the COM allocator.
  CoTaskMemFree(text);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, g, name, &cookie));
  g->Release();  // the table keeps it alive
  IUnknown* found = nullptr;
  // The table returns a new reference to a plain IUnknown, so the graph's interface has to be
  // asked for, and both are released.
  ASSERT_EQ(S_OK, rot->GetObject(name, &found));
  EXPECT_EQ(S_OK, rot->IsRunning(name));
  IGraphBuilder* same = nullptr;
  EXPECT_EQ(S_OK, found->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&same)));
  same->Release();
  found->Release();
  // Drops the table's reference, by now the last one, so the graph ends here. The cookie is then
  // used up, and a second Revoke gives E_INVALIDARG.
  EXPECT_EQ(S_OK, rot->Revoke(cookie));
  EXPECT_EQ(E_INVALIDARG, rot->Revoke(cookie));
  EXPECT_EQ(S_FALSE, rot->IsRunning(name));
  // The moniker is still valid, but the name no longer leads to an object.
  EXPECT_EQ(MK_E_UNAVAILABLE, rot->GetObject(name, &found));
  name->Release();
  rot->Release();
}

TEST_F(Persist, TheCaptureBuilderIsJoinedToItsGraph) {
  ICaptureGraphBuilder2* b = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, NULL, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   reinterpret_cast<void**>(&b)));
  IGraphBuilder* got = nullptr;
  // Before a graph is set, the builder reports an error and does not make one by itself.
  EXPECT_EQ(E_UNEXPECTED, b->GetFiltergraph(&got));
  IGraphBuilder* g = NewGraph();
  ASSERT_EQ(S_OK, b->SetFiltergraph(g));
  ASSERT_EQ(S_OK, b->GetFiltergraph(&got));
  EXPECT_EQ(g, got);
  // GetFiltergraph adds a reference for the caller. After this and the next line only the builder
  // holds the graph.
  got->Release();
  g->Release();
  b->Release();  // lets the graph go too
}

}  // namespace
