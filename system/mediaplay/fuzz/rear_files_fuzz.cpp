// The rear players' files on any bytes: the first byte picks the file (a
// playlist, either movie resume file, the music resume file), the rest is
// its content. Reading must keep every path within its field, give back
// the music player's folder as it lay, and never read past the file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "RearFiles.h"
#include "fuzz/fuzz_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kFiles[] = {"NAND Flash/App/appls/VideoPlayList.lst",
                                       "NAND Flash/App/appls/movieplay.cfg",
                                       "NAND Flash/App/appls/movieplay2.cfg",
                                       "NAND Flash/App/appls/tuneplay.cfg"};
  const int which = data[0] % 4;
  hu::fuzz::PutFile(kFiles[which], data + 1, size - 1);
  REAR_RESUME resume = {};
  switch (which) {
    case 0: {
      STR_LIST list;
      StrListInit(&list);
      ReadPlaylist(VIDEO_PLAYLIST_FILE, &list);
      FindResumeEntry(&list, TEXT("\\MUL_SD\\a.avi"), FALSE, TRUE);
      EmptyPlaylist(&list, TRUE);
      break;
    }
    case 1:
    case 2:
      ReadMovieResume(&resume);
      break;
    case 3: {
      ReadMusicResume(&resume);
      // The folder is the front player's, taken and written back byte for
      // byte (it need not be a terminated text): it must come as it lay.
      const uint8_t* file = data + 1;
      const bool taken = size - 1 >= sizeof(TUNEPLAY_CFG) && (file[0] | file[1] << 8) == MP_MAGIC;
      if (taken && memcmp(resume.szFolder, file + offsetof(TUNEPLAY_CFG, szFolder), sizeof(resume.szFolder)) != 0)
        abort();
      break;
    }
  }
  if (resume.szPath[REAR_PATH_CHARS - 1] != 0) abort();
  return 0;
}
