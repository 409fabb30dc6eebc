// setup's windows in the test process, on a unit with a manual clock: the
// test thread is setup's window thread. The conductor, backstage (the key
// beep), the deck link and the video programs are fake windows on the same
// thread; the fake conductor answers setup's start with its records
// re-entrantly, inside setup's WM_CREATE, as the real one does.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "SetupFrm.h"
#include "buyercode.h"
#include "hu/testing.h"
#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"

namespace setuptest {

// Editions the tests use (rows of the edition tables).
constexpr DWORD kUsa = 0;        // region 0 (service edition), satellite radio
constexpr DWORD kUsaVoxa = 2;    // region 0, VOXA (code bit 0x20), no TV
constexpr DWORD kKorea = 4;      // region 1, DMB
constexpr DWORD kThailand = 13;  // region 2, no TV, no radio flags
constexpr DWORD kEurope = 17;    // region 4, analogue TV
constexpr DWORD kArabiaTv = 21;  // region 7, analogue TV

template <class T>
void Renew(T& object) {
  object.~T();
  new (&object) T();
}

// A SYSTEM tab that records what the main window asks of it.
class StubSystemTab : public CSystemTabBase {
 public:
  BOOL OnDigit(int d) override {
    if (!take_digits) return FALSE;
    digits.push_back(d);
    return TRUE;
  }
  void SetOldDeckLayout() override { old_deck++; }
  void InvalidateDeckPage(DeckPage page) override { invalidated.push_back(page); }
  BOOL EndLearning() override {
    end_learning++;
    return FALSE;
  }
  bool take_digits = false;
  std::vector<int> digits;
  int old_deck = 0;
  int end_learning = 0;
  std::vector<DeckPage> invalidated;
};

struct Sent {
  UINT msg;
  WPARAM w;
  LPARAM l;
  ULONG_PTR code = 0;
  std::vector<uint8_t> data = {};
};

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_ = std::make_unique<hu::test::Unit>(hu::test::Unit::Options{.manual_clock = true});
    Renew(g_SetupFrm);
    beeper_ = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Backstage"), TEXT("KVO_Backstage"));
    memset(&ms_, 0, sizeof(ms_));
    ms_.deckVersion[1] = '3';  // offsets 6-8: firmware 310
    ms_.deckVersion[2] = '1';
    ms_.deckVersion[3] = '0';
    ms_.maxStartVolume = 10;
    ms_.naviVoice = 1;
    ms_.callVolume = 16;
    ms_.saturation = 64;
    ms_.dimmerDay = 6;
    ms_.dimmerNight = 6;
    ms_.dimmerAuto = 1;
  }

  void TearDown() override {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    hu::test::PumpMessages();
    Renew(g_SetupFrm);
    UnregisterClass(SETUP_WND, GetModuleHandle(NULL));
    if (mutex_) CloseHandle(mutex_);
    fakes_.clear();
    conductor_.reset();
    beeper_.reset();
    unit_.reset();
  }

  void WriteEdition(DWORD index) {
    std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP");
    std::string bytes;
    for (const char16_t* p = BUYERCODE_NAMES[index]; *p; p++) {
      bytes.push_back(static_cast<char>(*p & 0xFF));
      bytes.push_back(static_cast<char>(*p >> 8));
    }
    FILE* f = ::fopen((unit_->fs() + "/NAND Flash/APP/BuyerCode.kvo").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  // The fake conductor: records what setup sends and answers its start
  // (WM_SOURCE_STATE 10, 1) with the video states, the bands and records.
  void MakeConductor() {
    conductor_ = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
    conductor_->OnMessage(WM_SOURCE_STATE, [this](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
      if (w != 10 || l != 1) return 1;
      HWND setup = FindWindow(NULL, SETUP_WND);
      if (!setup) return 1;
      SendMessage(setup, WM_SETUP_VIDEO_STATE, disc_type_, 0);
      SendMessage(setup, WM_SETUP_VIDEO_STATE, 0, 1);
      SendMessage(setup, WM_SETUP_VIDEO_STATE, 0, 2);
      for (int band = 0; band < 3; band++) SendMessage(setup, WM_EQ_BAND, band, bands_[band]);
      Record(setup, CD_LED_COLOUR, &led_, sizeof(led_));
      Record(setup, CD_MAIN_SETTING, &ms_, sizeof(ms_));
      SWC_KEY_TABLE keys = {};
      Record(setup, CD_SWC_KEYS, &keys, sizeof(keys));
      return 1;
    });
  }

  static void Record(HWND to, ULONG_PTR code, const void* data, DWORD size) {
    COPYDATASTRUCT cds = {code, size, const_cast<void*>(data)};
    SendMessage(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  void Record(ULONG_PTR code, const void* data, DWORD size) { Record(hwnd_, code, data, size); }

  // A fake window under one of the peers' titles.
  hu::test::FakeWindow& Fake(LPCWSTR title) {
    auto& f = fakes_[std::u16string(title)];
    if (!f) f = std::make_unique<hu::test::FakeWindow>(title, title);
    return *f;
  }

  // Starts setup as its entry does: 1 when it runs.
  int Start(DWORD edition, LPCWSTR cmd = TEXT(""), bool conductor = true) {
    WriteEdition(edition);
    if (conductor && !conductor_) MakeConductor();
    int r = StartSetup(GetModuleHandle(NULL), cmd, &mutex_);
    if (r == 1) hwnd_ = g_SetupFrm.GetSafeHwnd();
    return r;
  }
  void StartRunning(DWORD edition, LPCWSTR cmd = TEXT("")) {
    ASSERT_EQ(1, Start(edition, cmd));
    hu::test::PumpMessages();
    Clear();
  }

  // What setup sent the conductor since the last Clear (its records
  // included), in order.
  std::vector<Sent> ToConductor() {
    std::vector<Sent> out;
    for (const auto& m : conductor_->Messages()) {
      if (m.msg != WM_COPYDATA && m.msg < WM_USER) continue;
      out.push_back({m.msg, m.wParam, m.lParam, m.data_word, m.data});
    }
    return out;
  }
  std::vector<Sent> ToConductor(UINT msg) {
    std::vector<Sent> out;
    for (const Sent& s : ToConductor())
      if (s.msg == msg) out.push_back(s);
    return out;
  }
  size_t Beeps() { return beeper_->Messages(WM_KEY_BEEP).size(); }
  void Clear() {
    if (conductor_) conductor_->Clear();
    beeper_->Clear();
    for (auto& [_, f] : fakes_) f->Clear();
  }

  void RunFor(uint64_t ms) { hu::test::RunFor(*unit_, ms); }

  // A release of button `index` of a page, as its button group posts it.
  static void Release(CSetupPage& page, int index) {
    SendMessage(page.GetSafeHwnd(), WM_BUTTON_EVENT, MAKELONG(index, BUTTON_EVENT_RELEASE), 0);
  }
  static void Touch(HWND hwnd, int x, int y) { SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  static void Touch(CSetupPage& page, int x, int y) { Touch(page.GetSafeHwnd(), x, y); }
  void Key(UINT vk) { SendMessage(hwnd_, WM_KEYUP, vk, 0); }
  void Digits(const char* s) {
    for (; *s; s++) Key(VK_NUMPAD0 + (*s - '0'));
  }
  // A press then a release of tab button `id`.
  void TabButton(int id, int event) {
    SendMessage(hwnd_, WM_BUTTON_EVENT, MAKELONG(id, event), 0);
  }
  void SwitchTo(int tab) {
    TabButton(TAB_BUTTON_FIRST_TAB + tab, BUTTON_EVENT_PRESS);
    TabButton(TAB_BUTTON_FIRST_TAB + tab, BUTTON_EVENT_RELEASE);
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : unit_->LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // What a repaint of `hwnd` draws.
  static std::vector<hu::test::GdiCall> Repaint(HWND hwnd) {
    hu::test::PumpMessages();
    hu::test::StartGdiRecording();
    InvalidateRect(hwnd, NULL, FALSE);
    UpdateWindow(hwnd);
    std::vector<hu::test::GdiCall> calls = hu::test::AllGdiCalls();
    hu::test::StopGdiRecording();
    return calls;
  }
  // A drawn text's size in the font it was drawn with.
  static SIZE DrawnTextSize(const hu::test::GdiCall& c) {
    LOGFONT lf = {};
    lf.lfHeight = c.font_height;
    lf.lfWeight = c.font_weight;
    std::copy(c.font_face.begin(), c.font_face.begin() + std::min<size_t>(c.font_face.size(), 31), lf.lfFaceName);
    HDC measure = CreateCompatibleDC(NULL);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(measure, font);
    SIZE size = {};
    GetTextExtentPoint32(measure, reinterpret_cast<LPCWSTR>(c.text.c_str()), static_cast<int>(c.text.size()), &size);
    SelectObject(measure, old);
    DeleteObject(font);
    DeleteDC(measure);
    return size;
  }
  // The one-line texts a repaint of `hwnd` draws wider than their boxes,
  // measured in the font each was drawn with.
  static std::vector<std::u16string> TextsWiderThanTheirBoxes(HWND hwnd, std::vector<std::u16string>* drawn = nullptr) {
    std::vector<std::u16string> wide;
    for (const auto& c : Repaint(hwnd)) {
      if (c.op != "DrawText" || c.text.empty() || !(c.format & DT_SINGLELINE)) continue;
      if (DrawnTextSize(c).cx > c.rect.right - c.rect.left) wide.push_back(c.text);
      if (drawn) drawn->push_back(c.text);
    }
    return wide;
  }
  static bool HasUpdate(HWND hwnd) {
    RECT rc;
    return GetUpdateRect(hwnd, &rc, FALSE) != 0;
  }

  std::unique_ptr<hu::test::Unit> unit_;
  std::unique_ptr<hu::test::FakeWindow> conductor_;
  std::unique_ptr<hu::test::FakeWindow> beeper_;
  std::map<std::u16string, std::unique_ptr<hu::test::FakeWindow>> fakes_;
  MAIN_SETTING ms_;
  LED_COLOUR led_ = {16, 32, 48};
  int bands_[3] = {0, 0, 0};
  WPARAM disc_type_ = 0;
  HWND hwnd_ = NULL;
  HANDLE mutex_ = NULL;
};

}  // namespace setuptest
