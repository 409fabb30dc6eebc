// The component object model as the system's graph code uses it: objects
// made in-process from the platform's class table, reference counted, and
// a per-thread initialisation count.
#pragma once

#include <windows.h>

#define STDMETHODCALLTYPE
#define STDMETHOD(m) virtual HRESULT STDMETHODCALLTYPE m
#define STDMETHOD_(t, m) virtual t STDMETHODCALLTYPE m
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(t) t STDMETHODCALLTYPE
#define PURE = 0

typedef LONG_PTR OAHWND;
typedef long OAEVENT;
typedef LONGLONG REFERENCE_TIME;

// Defines a GUID constant: DEFINE_GUID(name, l, w1, w2, b1..b8).
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; i++)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

DEFINE_GUID(IID_IUnknown, 0x48550001, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// CoInitializeEx modes.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

// Class contexts.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC | CLSCTX_LOCAL_SERVER)

#ifndef CO_E_NOTINITIALIZED
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#endif
#ifndef CLASS_E_NOAGGREGATION
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#endif

// S_OK the first time on a thread, S_FALSE for each further call in the same
// mode, RPC_E_CHANGED_MODE for a call in the other mode (not counted).
HRESULT CoInitializeEx(LPVOID reserved, DWORD co_init);
HRESULT CoInitialize(LPVOID reserved);
// Undoes one successful CoInitializeEx of the calling thread.
void CoUninitialize();
// Makes an object of the platform's class table. Only in-process classes
// exist; the calling thread must have initialised COM.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD cls_context, REFIID riid, LPVOID* ppv);

// Memory the graph hands to its callers (pin and filter names, media types).
LPVOID CoTaskMemAlloc(SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// ---- Streams, structured storage and the running-object table ----
// What a graph needs to be saved into a file and found by a debugging
// tool. A storage file is the platform's own format (named streams in one
// file), replaced whole and cut-safe at each commit.

DEFINE_GUID(IID_ISequentialStream, 0x48550020, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IStream, 0x48550021, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IStorage, 0x48550022, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IPersist, 0x48550023, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IPersistStream, 0x48550024, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IMoniker, 0x48550025, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IRunningObjectTable, 0x48550026, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#ifndef STG_E_FILENOTFOUND
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001DL)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_INVALIDHEADER ((HRESULT)0x800300FBL)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCL)
#define MK_E_UNAVAILABLE ((HRESULT)0x800401E3L)
#endif

// Access and creation modes.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_DIRECT 0x00000000L
#define STGC_DEFAULT 0

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

#define ROTFLAGS_REGISTRATIONKEEPSALIVE 0x1

typedef struct tagSTATSTG {
  ULARGE_INTEGER cbSize;
} STATSTG;
#define STATFLAG_NONAME 1

struct ISequentialStream : IUnknown {
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* written) PURE;
};

struct IStream : ISequentialStream {
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER size) PURE;
  STDMETHOD(Commit)(DWORD flags) PURE;
  STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
};

// Named streams in one file. A transacted storage writes its file at
// Commit only; a direct one also when it is released.
struct IStorage : IUnknown {
  STDMETHOD(CreateStream)(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** out) PURE;
  STDMETHOD(OpenStream)(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** out) PURE;
  STDMETHOD(Commit)(DWORD flags) PURE;
};

struct IPersist : IUnknown {
  STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

struct IPersistStream : IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(IStream* stream) PURE;
  STDMETHOD(Save)(IStream* stream, BOOL clear_dirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) PURE;
};

// A name for an object: here only item monikers ("!" delimiter, item name).
struct IMoniker : IUnknown {
  // The whole name ("!" + item), CoTaskMemFree'd by the caller.
  STDMETHOD(GetDisplayName)(void* bind_ctx, IMoniker* left, LPOLESTR* name) PURE;
};

// The objects this process has made known by name.
struct IRunningObjectTable : IUnknown {
  STDMETHOD(Register)(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) PURE;
  STDMETHOD(Revoke)(DWORD cookie) PURE;
  STDMETHOD(IsRunning)(IMoniker* name) PURE;
  STDMETHOD(GetObject)(IMoniker* name, IUnknown** object) PURE;
};

// `path` is a path of the unit's files.
HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD reserved, IStorage** out);
HRESULT StgOpenStorage(LPCOLESTR path, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                       IStorage** out);
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** out);
HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** out);
