// What the rear zone's two players share: their playlists and resume
// values, their graph and its volume, and the messages both handle alike.
#pragma once

#include "MediaGraph.h"
#include "MediaplayWnd.h"
#include "RearFiles.h"

class CRearPlayer : public TWnd {
 public:
  DWORD GetPlayState() const { return m_dwPlayState; }
  BOOL HasGraph() const { return m_Graph.Exists(); }
  DWORD GetMode() const { return m_Resume.dwMode; }
  // The current entry's path; NULL without one.
  LPCWSTR GetCurrentEntry() const { return m_posCurrent ? m_posCurrent->text : NULL; }
  LONGLONG GetGraphPosition();
  BOOL IsEnded() const { return m_bEnded; }
  // The playlist's entries in the order shuffle mode steps through them.
  const STR_LIST* GetShuffledList() const { return &m_Shuffled; }
  LONG GetVolume();

 protected:
  explicit CRearPlayer(CMediaplayWnd* pControl);
  ~CRearPlayer() override;

  // WM_CLOSE, the keys, IDM_PLAY_PAUSE and IDM_STOP, graph events, voice
  // mute and levels; the rest to the player's own handling.
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  virtual void OnPlayPause() = 0;
  virtual void OnStop() = 0;
  virtual void OnKey(WPARAM vk) = 0;
  virtual void OnGraphEvent() = 0;
  virtual LONG PlayerLevel() const = 0;

  void ApplyVolume();
  // The conductor hears of a build's start and end; the building flag
  // holds the keys meanwhile.
  void BeginBuild();
  void EndBuild();
  // The entry beside the current one for the recorded direction: in the
  // shuffled order in shuffle mode, else in playlist order; NULL when none.
  STR_LIST_POSITION NeighbourEntry() const;
  // Reads the playlist file afresh and shuffles a copy of it.
  void LoadPlaylist(LPCWSTR pszFile);
  void EmptyLists();

  CMediaplayWnd* m_pControl;
  CMediaGraph m_Graph;
  REAR_RESUME m_Resume;
  BOOL m_bVoiceMute;
  STR_LIST m_Playlist;
  STR_LIST m_Shuffled;
  STR_LIST_POSITION m_posCurrent;
  WORD m_wDirection;
  DWORD m_dwPlayState;
  LONGLONG m_llPosition;
  LONGLONG m_llDuration;
  LONGLONG m_llSaved;
  BOOL m_bEnded;
};
