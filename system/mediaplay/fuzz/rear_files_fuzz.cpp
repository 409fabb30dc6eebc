// The rear players' files on any bytes: the first byte picks the file (a
// playlist, either movie resume file, the music resume file), the rest is
// its content. Reading must keep every text within its field and never
// read past the file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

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
    case 3:
      ReadMusicResume(&resume);
      if (resume.szFolder[REAR_PATH_CHARS - 1] != 0) abort();
      break;
  }
  if (resume.szPath[REAR_PATH_CHARS - 1] != 0) abort();
  return 0;
}
