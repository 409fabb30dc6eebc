// CHanAutomata: composes Korean compatibility jamo (U+3131-U+3163), typed
// one at a time, into Hangul syllables. Each jamo gives one output
// character and an action on the end of the text.
#pragma once

#include <windows.h>

#include <stdint.h>

enum : uint32_t {
  AUTOMATA_BEGIN = 0,
  AUTOMATA_CJ = 1,   // an initial consonant alone
  AUTOMATA_JM = 2,   // initial and vowel
  AUTOMATA_JMM = 3,  // initial and compound vowel
  AUTOMATA_JJ = 4,   // syllable with a single final
  AUTOMATA_JE = 5,   // syllable with a final cluster
};

// Actions on the text.
enum : int {
  HAN_APPEND = 0,
  HAN_REPLACE = 1,
  HAN_REPLACE_AND_APPEND = 2,  // the completed syllable replaces the last character
};

class HU_EXPORT CHanAutomata {
 public:
  CHanAutomata() = default;
  int Input_Jamo(uint32_t jamo, uint16_t* out);
  void Reset_State() { m_dwState = AUTOMATA_BEGIN; }
  uint16_t Get_Done_Char() const { return static_cast<uint16_t>(m_dwDone); }
  uint32_t Get_State() const { return m_dwState; }
  static uint32_t Compose_Syllable(uint32_t initial, uint32_t medial, uint32_t final_jamo);

 private:
  uint32_t m_dwDone = 0;
  uint32_t m_dwInitial = 0;
  uint32_t m_dwMedial = 0;
  uint32_t m_dwFinal = 0;
  uint32_t m_dwState = AUTOMATA_BEGIN;
};
