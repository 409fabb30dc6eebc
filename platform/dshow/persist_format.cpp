// Reading and writing the layouts of persist.h.
#include <string.h>

#include "dshow/persist.h"

namespace hu::dshow {
namespace {

// Turns storage and graph records into bytes and back. A parse function moves one cursor from
// front to back and gives up at the first failed read; it fills a local result, which reaches the
// caller only once the whole record holds. The matching format function appends the same fields in
// the same order, so a change to one needs the same change in the other. Values are copied in the
// machine's own byte order, and the format functions check no limits, so callers must stay within
// those the parsers enforce.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  template <class T>
  bool Get(T* v) {
    // at_ never passes n_, so this subtraction cannot wrap.
    if (n_ - at_ < sizeof(T)) return false;
    memcpy(v, p_ + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  bool Name(std::u16string* s, size_t max_chars) {
    uint16_t n = 0;
    // Halving the bytes left counts whole characters: with 5 left, 5 / 2 = 2, so a count of 3 is
    // refused before the string is resized.
    if (!Get(&n) || n == 0 || n > max_chars || (n_ - at_) / 2 < n) return false;
    s->resize(n);
    memcpy(s->data(), p_ + at_, n * 2u);
    at_ += n * 2u;
    // Lookups by a zero-terminated name could never match a name with a zero inside it.
    return s->find(u'\0') == std::u16string::npos;
  }
  bool Bytes(std::vector<uint8_t>* v, size_t n) {
    if (n_ - at_ < n) return false;
    v->assign(p_ + at_, p_ + at_ + n);
    at_ += n;
    return true;
  }
  size_t at() const { return at_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

class Writer {
 public:
  template <class T>
  void Put(T v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof(T));
  }
  void Name(const std::u16string& s) {
    Put(static_cast<uint16_t>(s.size()));
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    out.insert(out.end(), b, b + s.size() * 2);
  }
  std::vector<uint8_t> out;
};

}  // namespace

bool ParseStorage(const uint8_t* data, size_t size, StreamMap* out) {
  Reader r(data, size);
  uint32_t magic = 0, version = 0, count = 0;
  if (size > kMaxStorageBytes || !r.Get(&magic) || !r.Get(&version) || !r.Get(&count) || magic != kStorageMagic ||
      version != 1 || count > kMaxStreams)
    return false;
  StreamMap streams;
  for (uint32_t i = 0; i < count; i++) {
    std::u16string name;
    uint32_t bytes = 0;
    std::vector<uint8_t> body;
    // A repeated name fails the whole file instead of replacing the earlier stream.
    if (!r.Name(&name, kMaxStreamNameChars) || !r.Get(&bytes) || !r.Bytes(&body, bytes) || streams.count(name))
      return false;
    streams[name] = std::move(body);
  }
  // Bytes left over after the last stream make the file invalid.
  if (r.at() != size) return false;
  *out = std::move(streams);
  return true;
}

std::vector<uint8_t> FormatStorage(const StreamMap& streams) {
  Writer w;
  w.Put(kStorageMagic);
  w.Put(uint32_t{1});
  w.Put(static_cast<uint32_t>(streams.size()));
  for (const auto& [name, body] : streams) {
    w.Name(name);
    w.Put(static_cast<uint32_t>(body.size()));
    w.out.insert(w.out.end(), body.begin(), body.end());
  }
  return w.out;
}

size_t ParseGraph(const uint8_t* data, size_t size, SavedGraph* out) {
  Reader r(data, size);
  uint32_t magic = 0, version = 0, filters = 0, connections = 0;
  if (!r.Get(&magic) || !r.Get(&version) || !r.Get(&filters) || magic != kGraphMagic || version != 1 ||
      filters > kMaxSavedFilters)
    return 0;
  SavedGraph g;
  // The count was capped above, so a damaged one cannot ask for a huge allocation.
  g.filters.resize(filters);
  for (SavedGraph::Filter& f : g.filters)
    if (!r.Get(&f.clsid) || !r.Name(&f.name, MAX_FILTER_NAME - 1)) return 0;
  if (!r.Get(&connections) || connections > kMaxSavedConnections) return 0;
  g.connections.resize(connections);
  // Both indices must name a filter read above; with no filters, any connection fails the record.
  for (SavedGraph::Connection& c : g.connections)
    if (!r.Get(&c.from) || !r.Name(&c.from_pin, MAX_PIN_NAME - 1) || !r.Get(&c.to) ||
        !r.Name(&c.to_pin, MAX_PIN_NAME - 1) || c.from >= filters || c.to >= filters)
      return 0;
  *out = std::move(g);
  // Bytes may follow the record, so the caller gets the length used and can read on from there.
  return r.at();
}

std::vector<uint8_t> FormatGraph(const SavedGraph& g) {
  Writer w;
  w.Put(kGraphMagic);
  w.Put(uint32_t{1});
  w.Put(static_cast<uint32_t>(g.filters.size()));
  for (const SavedGraph::Filter& f : g.filters) {
    w.Put(f.clsid);
    w.Name(f.name);
  }
  w.Put(static_cast<uint32_t>(g.connections.size()));
  for (const SavedGraph::Connection& c : g.connections) {
    w.Put(c.from);
    w.Name(c.from_pin);
    w.Put(c.to);
    w.Name(c.to_pin);
  }
  return w.out;
}

}  // namespace hu::dshow
