// The rear players' playlists and resume files. The front-seat movie and
// music players write the playlists; both seats share the resume files, so
// the rear zone goes on where the last player of either seat stopped.
#pragma once

#include <windows.h>

#include "strlist.h"

#define REAR_APPLS_FOLDER TEXT("\\NAND Flash\\App\\appls\\")
#define VIDEO_PLAYLIST_FILE REAR_APPLS_FOLDER TEXT("VideoPlayList.lst")
#define AUDIO_PLAYLIST_FILE REAR_APPLS_FOLDER TEXT("AudioPlayList.lst")
#define MOVIE_RESUME_FILE REAR_APPLS_FOLDER TEXT("movieplay.cfg")
#define MOVIE_RESUME_PATH_FILE REAR_APPLS_FOLDER TEXT("movieplay2.cfg")
#define MUSIC_RESUME_FILE REAR_APPLS_FOLDER TEXT("tuneplay.cfg")

#define MP_MAGIC 0x504D
#define REAR_PATH_CHARS 260

// Play modes.
#define REAR_MODE_NORMAL 0
#define REAR_MODE_REPEAT_ONE 1
#define REAR_MODE_SHUFFLE 2

// Skip directions.
#define REAR_SKIP_PREV 3
#define REAR_SKIP_NEXT 4

typedef struct {
  WORD wMagic;  // MP_MAGIC
  WORD wZero;
  DWORD dwShuffle;
  DWORD dwRepeat;
  DWORD dwPosition;  // s
  DWORD dwPlaying;
} MOVIEPLAY_CFG;
static_assert(sizeof(MOVIEPLAY_CFG) == 20, "movieplay.cfg is 20 bytes");

typedef struct {
  WORD wMagic;  // MP_MAGIC
  WORD wZero;
  DWORD dwShuffle;
  DWORD dwRepeat;
  DWORD dwKept[2];                  // the front player's, written back unchanged
  WCHAR szFolder[REAR_PATH_CHARS];  // likewise
  WCHAR szLastPath[REAR_PATH_CHARS];
  DWORD dwPosition;  // s
} TUNEPLAY_CFG;
static_assert(sizeof(TUNEPLAY_CFG) == 1064, "tuneplay.cfg is 1064 bytes");
static_assert(offsetof(TUNEPLAY_CFG, szLastPath) == 540, "last path at 540");
static_assert(offsetof(TUNEPLAY_CFG, dwPosition) == 1060, "position at 1060");

// What a player keeps of the resume files between reading and writing them.
typedef struct {
  DWORD dwMode;           // REAR_MODE_...
  DWORD dwResumeSeconds;  // where the resume path's entry starts
  DWORD bResume;          // was playing
  WCHAR szPath[REAR_PATH_CHARS];  // the resume path, then the current file
  // tuneplay.cfg only
  DWORD dwKept[2];
  WCHAR szFolder[REAR_PATH_CHARS];
} REAR_RESUME;

// Appends the paths of the playlist file that name existing files; each
// text is the caller's (free it with EmptyPlaylist).
void ReadPlaylist(LPCWSTR pszFile, STR_LIST* pList);
// Empties the list; with bFreeTexts the texts are freed too (the playlist
// owns them, the shuffled list shares them).
void EmptyPlaylist(STR_LIST* pList, BOOL bFreeTexts);

// movieplay.cfg, movieplay2.cfg; values a missing or foreign file does not
// give stay as they were.
void ReadMovieResume(REAR_RESUME* pResume);
void WriteMovieResume(const REAR_RESUME* pResume, DWORD dwSeconds);
// tuneplay.cfg.
void ReadMusicResume(REAR_RESUME* pResume);
void WriteMusicResume(const REAR_RESUME* pResume, DWORD dwSeconds);

// A graph position (100 ns) in whole seconds, as the resume files hold it.
DWORD ResumeSecondsOf(LONGLONG llPosition);

// The entry a start resumes: the first (or with bLast the last) whose path
// is pszPath, compared exactly or (bNoCase) without regard to case; NULL
// when none is: the player then starts at the first entry, from 0 s.
STR_LIST_POSITION FindResumeEntry(const STR_LIST* pList, LPCWSTR pszPath, BOOL bLast, BOOL bNoCase);

// The ".smi" file beside a movie: everything from the path's last "." is
// replaced. FALSE (no subtitles) for a path without "." or a result over
// 259 characters.
BOOL SubtitlePathOf(LPCWSTR pszMovie, WCHAR szSubtitle[REAR_PATH_CHARS]);
// The most pixels a movie's picture may have: 720 x 480 for ".avi" or
// ".AVI" exactly, else 320 x 240.
DWORD MoviePixelLimit(LPCWSTR pszMovie);

void ShufflePlaylist(STR_LIST* pList);
// The entry beside the first one named pszCurrent, in playlist order with
// wrap-around (REAR_SKIP_PREV or REAR_SKIP_NEXT); NULL when no entry is.
STR_LIST_POSITION PlaylistNeighbour(const STR_LIST* pList, LPCWSTR pszCurrent, WORD wDirection);
// The shuffled list afresh: the playlist's texts (shared) in a new order.
void MakeShuffledList(const STR_LIST* pPlaylist, STR_LIST* pShuffled);
// The playlist index of the entry beside the current path in the shuffled
// order (REAR_SKIP_PREV or REAR_SKIP_NEXT, wrapping); 0 without a current
// path; the playlist's count when the neighbour is not in the playlist.
int ShuffledNeighbour(const STR_LIST* pPlaylist, const STR_LIST* pShuffled, LPCWSTR pszCurrent, WORD wDirection);
