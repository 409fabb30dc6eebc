// Code-page tables, built once per page from the C library's converters.
// A table rather than a converter per call: conversions then need no lock,
// every undecodable byte and unmappable character is handled the platform's
// way, and a double-byte page tells its lead bytes.
#include "core/codepage.h"

#include <iconv.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/unit.h"
#include "core/utf.h"

namespace hu {
namespace {

constexpr unsigned kDefaultAnsiCodePage = 1252;
constexpr unsigned kUtf8 = 65001;
constexpr char16_t kNone = 0xFFFF;
constexpr char16_t kReplacement = 0xFFFD;

bool Supported(unsigned cp) {
  return cp == kUtf8 || cp == 874 || cp == 936 || cp == 949 || (cp >= 1250 && cp <= 1258);
}

class Utf8Page : public CodePage {
 public:
  unsigned id() const override { return kUtf8; }
  size_t CharBytes(uint8_t lead) const override {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
  }
  void Decode(std::string_view bytes, std::u16string* out, bool* invalid) const override {
    std::u16string text = ToUtf16(bytes);
    // ToUtf16 replaces what it cannot decode; only valid input comes back whole.
    if (ToUtf8(text) != bytes) *invalid = true;
    out->append(text);
  }
  void Encode(std::u16string_view text, std::string_view, std::string* out, bool*) const override {
    out->append(ToUtf8(text));
  }
};

class TablePage : public CodePage {
 public:
  // Null when the C library does not know the page.
  static std::unique_ptr<TablePage> Build(unsigned cp) {
    std::string name = "CP" + std::to_string(cp);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    std::unique_ptr<TablePage> page(new TablePage(cp));
    page->Fill(cd);
    iconv_close(cd);
    return page;
  }

  unsigned id() const override { return id_; }
  size_t CharBytes(uint8_t lead) const override { return lead_[lead] ? 2 : 1; }

  void Decode(std::string_view bytes, std::u16string* out, bool* invalid) const override {
    for (size_t i = 0; i < bytes.size();) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (!lead_[b]) {
        out->push_back(single_[b]);
        i++;
        continue;
      }
      char16_t c = kNone;
      if (i + 1 < bytes.size()) c = pairs_[(b - 0x80) * 256 + static_cast<uint8_t>(bytes[i + 1])];
      if (c == kNone) {
        // Only the lead byte is taken: an ASCII byte after it stays itself.
        out->push_back(kReplacement);
        *invalid = true;
        i++;
      } else {
        out->push_back(c);
        i += 2;
      }
    }
  }

  void Encode(std::u16string_view text, std::string_view default_char, std::string* out,
              bool* used_default) const override {
    for (size_t i = 0; i < text.size(); i++) {
      char16_t c = text[i];
      uint16_t v = encode_[c];
      if (c == 0) {
        out->push_back('\0');
      } else if (v == 0) {
        // A surrogate pair is one character, replaced once.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) i++;
        out->append(default_char);
        *used_default = true;
      } else if (v <= 0xFF) {
        out->push_back(static_cast<char>(v));
      } else {
        out->push_back(static_cast<char>(v >> 8));
        out->push_back(static_cast<char>(v & 0xFF));
      }
    }
  }

 private:
  explicit TablePage(unsigned cp) : id_(cp), pairs_(128 * 256, kNone), encode_(65536, 0) {}

  // One character from `n` bytes, or kNone.
  static char16_t Convert(iconv_t cd, const char* bytes, size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t in_left = n;
    char buf[16];
    char* out = buf;
    size_t out_left = sizeof(buf);
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0) return kNone;
    // Pages with combining marks hold a character back until the end.
    if (iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) return kNone;
    if (sizeof(buf) - out_left != 2) return kNone;
    char16_t c = static_cast<char16_t>(static_cast<uint8_t>(buf[0]) | (static_cast<uint8_t>(buf[1]) << 8));
    return (c >= 0xD800 && c <= 0xDFFF) ? kNone : c;
  }

  void Fill(iconv_t cd) {
    for (int b = 0; b < 256; b++) {
      char byte = static_cast<char>(b);
      char16_t c = Convert(cd, &byte, 1);
      if (c == kNone && b >= 0x80) {
        for (int t = 0x40; t <= 0xFE; t++) {
          char pair[2] = {byte, static_cast<char>(t)};
          char16_t p = Convert(cd, pair, 2);
          if (p == kNone) continue;
          lead_[b] = true;
          pairs_[(b - 0x80) * 256 + t] = p;
        }
      }
      if (c == kNone) {
        // Undefined bytes still decode to something of their own, so that
        // no byte is lost on a round trip.
        c = b < 0xA0 ? static_cast<char16_t>(b) : static_cast<char16_t>(0xF700 + b);
      }
      single_[b] = c;
    }
    // Encoding: the first byte sequence that decodes to a character wins.
    for (int b = 1; b < 256; b++) {
      if (!lead_[b] && encode_[single_[b]] == 0) encode_[single_[b]] = static_cast<uint16_t>(b);
    }
    for (int b = 0x80; b < 256; b++) {
      if (!lead_[b]) continue;
      for (int t = 0; t < 256; t++) {
        char16_t p = pairs_[(b - 0x80) * 256 + t];
        if (p != kNone && encode_[p] == 0) encode_[p] = static_cast<uint16_t>((b << 8) | t);
      }
    }
  }

  unsigned id_;
  char16_t single_[256] = {};
  bool lead_[256] = {};
  std::vector<char16_t> pairs_;  // lead 0x80-0xFF by trail byte
  std::vector<uint16_t> encode_;  // 0 none; <= 0xFF one byte; else lead << 8 | trail
};

std::mutex g_lock;
// Never destroyed: a thread left running may still convert text while
// exit() destroys static objects.
std::map<unsigned, std::unique_ptr<CodePage>>& Pages() {
  static auto* pages = new std::map<unsigned, std::unique_ptr<CodePage>>();
  return *pages;
}

}  // namespace

unsigned AnsiCodePage() {
  static std::mutex lock;
  static uint32_t generation = 0;
  static unsigned cached = kDefaultAnsiCodePage;
  std::lock_guard<std::mutex> g(lock);
  uint32_t now = UnitGeneration();
  if (generation != now) {
    generation = now;
    unsigned cp = static_cast<unsigned>(strtoul(UnitSetting("ansi_codepage", "1252").c_str(), nullptr, 10));
    cached = Supported(cp) ? cp : kDefaultAnsiCodePage;
  }
  return cached;
}

const CodePage* FindCodePage(unsigned code_page) {
  if (code_page <= 3 && code_page != 2) code_page = AnsiCodePage();  // ACP, OEMCP, THREAD_ACP
  if (!Supported(code_page)) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  auto& pages = Pages();
  auto it = pages.find(code_page);
  if (it != pages.end()) return it->second.get();
  std::unique_ptr<CodePage> page;
  if (code_page == kUtf8) {
    page = std::make_unique<Utf8Page>();
  } else {
    page = TablePage::Build(code_page);
  }
  const CodePage* result = page.get();
  if (page) pages.emplace(code_page, std::move(page));
  return result;
}

std::u16string AnsiToWide(std::string_view bytes) {
  std::u16string out;
  bool invalid = false;
  if (const CodePage* cp = FindCodePage(0)) cp->Decode(bytes, &out, &invalid);
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  bool used = false;
  if (const CodePage* cp = FindCodePage(0)) cp->Encode(text, "?", &out, &used);
  return out;
}

}  // namespace hu
