// MediaDecoder::Make: loads libdshow_media from beside this library, once.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "core/log.h"
#include "dshow/media_decoder.h"

namespace hu::dshow {

namespace {

// Looks up the library that holds Make itself, so the decoder is found beside it whatever the
// current directory: /a/libx.so leads to /a/libdshow_media.so. Each failure is logged and gives
// null.
NewMediaDecoderFn Load() {
  Dl_info self = {};
  if (!dladdr(reinterpret_cast<void*>(&MediaDecoder::Make), &self) || !self.dli_fname) {
    LogText("dshow: cannot find its own library to load the media decoder");
    return nullptr;
  }
  std::string path = self.dli_fname;
  size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/libdshow_media.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    // dlerror may itself return null, and the path is logged instead.
    const char* why = dlerror();
    LogText("dshow: cannot load the media decoder: " + std::string(why ? why : path));
    return nullptr;
  }
  // Kept loaded for the process's life: decoders may outlive any caller.
  auto make = reinterpret_cast<NewMediaDecoderFn>(dlsym(lib, HU_NEW_MEDIA_DECODER));
  if (!make) LogText("dshow: the media decoder's library has no " HU_NEW_MEDIA_DECODER);
  return make;
}

}  // namespace

std::unique_ptr<MediaDecoder> MediaDecoder::Make() {
  static std::once_flag once;
  static NewMediaDecoderFn make = nullptr;
  // A failed load is remembered as well: later calls return null without another try. Threads
  // arriving during the load wait for it.
  std::call_once(once, [] { make = Load(); });
  return std::unique_ptr<MediaDecoder>(make ? make() : nullptr);
}

}  // namespace hu::dshow
