// A media file as a graph source: FFmpeg's libraries demultiplex and decode
// it, reading through the platform's files (CE paths). While running it
// sends each video frame at its time on the unit clock; the sound is taken
// at its rate with no sound device, so the media clock is the unit clock
// from where playing began. It answers the seeking interface (100 ns units)
// and tells the graph of the end (EC_COMPLETE), a failure while playing
// (EC_ERRORABORT) and the picture's size (EC_VIDEO_SIZE_CHANGED).
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

#include "dshow/filter_base.h"

namespace hu::dshow {

class MediaDecoder;

// The source's own class id (a saved graph cannot make it again: it needs a file).
DEFINE_GUID(CLSID_HuFileSource, 0x48550100, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);

class FileSource : public BaseFilter, public IMediaSeeking {
 public:
  FileSource();
  ~FileSource() override;
  HU_COM_OBJECT

  // S_OK, or the failure: VFW_E_NOT_FOUND (no such file),
  // VFW_E_UNSUPPORTED_STREAM (nothing it can decode).
  HRESULT Open(LPCWSTR path);
  bool has_video() const;
  // The picture's size as the file gives it (0 without a picture).
  void VideoSize(uint32_t* width, uint32_t* height) const;
  // Not decoding or sending now: waiting on the unit clock (lowering
  // *wake_at to the unit time it waits for), or not playing.
  bool Settled(uint64_t* wake_at);
  BasePin* video_pin() const { return video_; }

  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;

 protected:
  IUnknown* Find(REFIID riid) override;
  HRESULT OnState(FILTER_STATE from, FILTER_STATE to) override;

 private:
  static DWORD WINAPI PlayThread(LPVOID self);
  void Play();
  // Waits until `ms` after playing began on the unit clock; false when stopped first.
  bool WaitUntil(DWORD started, LONGLONG ms);
  // Sends the decoded frame on, telling the picture's size with the first.
  void Show(const std::vector<uint32_t>& px, uint32_t w, uint32_t h);
  // Paused: the frame at the place a seek landed on, as a paused graph shows it.
  void ShowStill(LONGLONG at);
  void StartThread();
  void StopThread();
  LONGLONG PositionNow();  // under lock_

  BasePin* video_;
  MediaDecoder* decoder_ = nullptr;
  std::mutex control_;  // state changes and seeks, one at a time
  std::mutex lock_;
  LONGLONG duration_ = 0;
  LONGLONG position_ = 0;  // where playing began, or stands while not running
  DWORD started_tick_ = 0;
  bool running_ = false;
  bool ended_ = false;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  std::atomic<bool> busy_{false};
  std::atomic<int64_t> wake_at_{-1};  // the unit time the thread waits for; -1 none
  std::atomic<bool> sized_{false};  // the picture's size told (once a file)
  std::atomic<bool> shown_{false};  // the playing thread has shown a frame since it began
};

}  // namespace hu::dshow
