// The screens in the test process: touches on a screen's window and the
// drawing calls it made.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "hu/testing_gdi.h"
#include "loader_fixture.h"

namespace loadertest {

class ScreenTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    backstage_ = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Backstage"), TEXT("Backstage"));
    Start();
    ClearCommands();
  }
  void TearDown() override {
    hu::test::StopGdiRecording();
    if (frame_) Close();
    backstage_.reset();
    LoaderTest::TearDown();
  }

  HWND Screen(LOADER_SCREEN s) { return screens_->Hwnd(s); }
  void Down(HWND w, int x, int y) {
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    hu::test::PumpMessages();
  }
  void Move(HWND w, int x, int y) {
    SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    hu::test::PumpMessages();
  }
  void Up(HWND w, int x, int y) {
    SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    hu::test::PumpMessages();
  }
  void Tap(HWND w, int x, int y) {
    Down(w, x, y);
    Up(w, x, y);
  }

  // Paints `w` at once with the recorder on; the calls of its paint.
  std::vector<hu::test::GdiCall> Paint(HWND w) {
    hu::test::PumpMessages();  // other windows' paints first
    hu::test::StartGdiRecording();
    InvalidateRect(w, NULL, FALSE);
    UpdateWindow(w);
    hu::test::StopGdiRecording();
    return hu::test::AllGdiCalls();
  }
  // Runs `draw` with the recorder on.
  template <class F>
  std::vector<hu::test::GdiCall> Record(F draw) {
    hu::test::StartGdiRecording();
    draw();
    hu::test::StopGdiRecording();
    return hu::test::AllGdiCalls();
  }
  // A bitmap of discplayer's own images (statusdraw has ids of its own).
  static bool DrewBitmap(const std::vector<hu::test::GdiCall>& calls, UINT id, RECT* where = nullptr) {
    for (const auto& c : calls)
      if (c.bitmap_id == id && c.bitmap_module == GetModuleHandle(NULL)) {
        if (where) *where = c.rect;
        return true;
      }
    return false;
  }
  static bool DrewText(const std::vector<hu::test::GdiCall>& calls, const std::u16string& text,
                       RECT* where = nullptr) {
    for (const auto& c : calls)
      if (c.op == "DrawText" && c.text == text) {
        if (where) *where = c.rect;
        return true;
      }
    return false;
  }
  static std::vector<std::u16string> Texts(const std::vector<hu::test::GdiCall>& calls) {
    std::vector<std::u16string> out;
    for (const auto& c : calls)
      if (c.op == "DrawText") out.push_back(c.text);
    return out;
  }
  size_t Beeps() const { return backstage_->Messages(WM_KEY_BEEP).size(); }

  std::unique_ptr<hu::test::FakeWindow> backstage_;
};

inline std::string R(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace loadertest
