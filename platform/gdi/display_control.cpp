#include "gdi/display_control.h"

#include <string.h>

#include "core/client.h"
#include "core/log.h"

namespace hu {

bool ReadScreen(Screen which, ScreenImage* out) {
  WireWriter w;
  w.Put(static_cast<uint8_t>(which));
  WireMessage r = ServerCall(op::kDisplayReadScreen, w);
  if (r.hdr.status != 0) return false;
  WireReader rd = r.reader();
  std::vector<uint8_t> bytes;
  out->width = rd.Take<uint32_t>();
  out->height = rd.Take<uint32_t>();
  if (!rd.GetBytes(bytes, kWireMaxBody) || !rd.AtEnd() ||
      bytes.size() != static_cast<size_t>(out->width) * out->height * 4)
    return false;
  out->px.resize(bytes.size() / 4);
  memcpy(out->px.data(), bytes.data(), bytes.size());
  return true;
}

bool SaveScreenPng(Screen which, const std::string& host_path) {
  ScreenImage img;
  if (!ReadScreen(which, &img)) {
    LogText("display: cannot read the screen\n");
    return false;
  }
  if (!WritePng(host_path, img.width, img.height, img.px.data())) {
    LogText("display: cannot write " + host_path + "\n");
    return false;
  }
  return true;
}

bool ReadDisplayState(op::DisplayState* out) {
  WireMessage r = ServerCall(op::kDisplayReadState, WireWriter());
  if (r.hdr.status != 0) return false;
  WireReader rd = r.reader();
  return rd.Get(*out) && rd.AtEnd();
}

std::vector<EscapeRecord> ReadEscapeLog(uint32_t first) {
  WireWriter w;
  w.Put(first);
  WireMessage r = ServerCall(op::kDisplayEscapeLog, w);
  std::vector<EscapeRecord> out;
  if (r.hdr.status != 0) return out;
  WireReader rd = r.reader();
  rd.Take<uint32_t>();
  uint32_t count = rd.Take<uint32_t>();
  for (uint32_t i = 0; i < count && rd.ok(); i++) {
    EscapeRecord e;
    e.code = rd.Take<uint32_t>();
    e.result = rd.Take<int32_t>();
    rd.GetBytes(e.input, op::kMaxEscapeBytes);
    if (rd.ok()) out.push_back(std::move(e));
  }
  return out;
}

bool SetVideoFrame(Screen plane, uint32_t width, uint32_t height, const uint32_t* px) {
  if (static_cast<uint64_t>(width) * height * 4 > op::kMaxVideoFrameBytes) return false;
  WireWriter w;
  w.Put(static_cast<uint8_t>(plane));
  w.Put(width);
  w.Put(height);
  w.PutBytes(px, width * height * 4);
  return ServerCall(op::kDisplaySetVideoFrame, w).hdr.status == 0;
}

}  // namespace hu
