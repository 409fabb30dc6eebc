#include <gtest/gtest.h>

#include <string>

#include "han_automata.h"

namespace {

// Applies each action to a text, as the keyboard does.
std::u16string Type(CHanAutomata& a, const std::u16string& jamo, std::string* actions, std::u16string* outputs) {
  std::u16string text;
  for (char16_t j : jamo) {
    uint16_t out = 0;
    int action = a.Input_Jamo(j, &out);
    actions->push_back(static_cast<char>('0' + action));
    outputs->push_back(static_cast<char16_t>(out));
    if (action == HAN_REPLACE && !text.empty()) text.back() = static_cast<char16_t>(out);
    if (action == HAN_REPLACE_AND_APPEND && !text.empty()) text.back() = static_cast<char16_t>(a.Get_Done_Char());
    if (action == HAN_REPLACE && text.empty()) text.push_back(static_cast<char16_t>(out));
    if (action != HAN_REPLACE) text.push_back(static_cast<char16_t>(out));
  }
  return text;
}

TEST(HanAutomata, SequencesComposeAsTheTablesSay) {
  struct Case {
    const char* name;
    std::u16string jamo;
    std::string actions;
    std::u16string outputs;
    std::u16string text;
    uint32_t state;
  } cases[] = {
      // ㄱ ㅏ ㄴ: ㄱ, 가, 간.
      {"gan", u"\u3131\u314F\u3134", "011", u"\u3131\uAC00\uAC04", u"\uAC04", AUTOMATA_JJ},
      // 간 + ㅏ: the final moves on: 가 나.
      {"gana", u"\u3131\u314F\u3134\u314F", "0112", u"\u3131\uAC00\uAC04\uB098", u"\uAC00\uB098", AUTOMATA_JM},
      // ㄷ ㅏ ㄹ ㄱ ㅏ: 달, 닭, then 달 가.
      {"dalga", u"\u3137\u314F\u3139\u3131\u314F", "01112", u"\u3137\uB2E4\uB2EC\uB2ED\uAC00", u"\uB2EC\uAC00",
       AUTOMATA_JM},
      // ㄱ ㄱ: ㄲ replaces ㄱ; ㄴ ㄴ: appended.
      {"double initial", u"\u3131\u3131", "01", u"\u3131\u3132", u"\u3132", AUTOMATA_CJ},
      {"no double", u"\u3134\u3134", "00", u"\u3134\u3134", u"\u3134\u3134", AUTOMATA_CJ},
      // 받 + ㄷ: 바 then ㄸ.
      {"bat dd", u"\u3142\u314F\u3137\u3137", "0112", u"\u3142\uBC14\uBC1B\u3138", u"\uBC14\u3138", AUTOMATA_CJ},
      // ㄱ ㅗ ㅏ ㅣ ㄱ: 고, 과, 괘, 괙.
      {"gwaeg", u"\u3131\u3157\u314F\u3163\u3131", "01111", u"\u3131\uACE0\uACFC\uAD18\uAD19", u"\uAD19",
       AUTOMATA_JJ},
      // Standalone vowels do not combine.
      {"lone vowels", u"\u3157\u314F", "00", u"\u3157\u314F", u"\u3157\u314F", AUTOMATA_BEGIN},
      // 각 + ㄱ: appended.
      {"gak g", u"\u3131\u314F\u3131\u3131", "0110", u"\u3131\uAC00\uAC01\u3131", u"\uAC01\u3131", AUTOMATA_CJ},
      // A vowel that makes no compound after a syllable is appended.
      {"ga o", u"\u3131\u314F\u3157", "010", u"\u3131\uAC00\u3157", u"\uAC00\u3157", AUTOMATA_BEGIN},
      // A cluster then a consonant: a new syllable starts.
      {"dalg n", u"\u3137\u314F\u3139\u3131\u3134", "01110", u"\u3137\uB2E4\uB2EC\uB2ED\u3134", u"\uB2ED\u3134",
       AUTOMATA_CJ},
      // Outside the jamo: typed as it is, and the syllable ends.
      {"not a jamo", u"\u3131\u314F" u"a\u314F", "0100", u"\u3131\uAC00a\u314F", u"\uAC00a\u314F", AUTOMATA_BEGIN},
      {"past the vowels", u"\u3164\u3165", "00", u"\u3164\u3165", u"\u3164\u3165", AUTOMATA_BEGIN},
  };
  for (const Case& c : cases) {
    CHanAutomata a;
    std::string actions;
    std::u16string outputs;
    std::u16string text = Type(a, c.jamo, &actions, &outputs);
    EXPECT_EQ(c.actions, actions) << c.name;
    EXPECT_EQ(c.outputs, outputs) << c.name;
    EXPECT_EQ(c.text, text) << c.name;
    EXPECT_EQ(c.state, a.Get_State()) << c.name;
  }
}

TEST(HanAutomata, ResetStartsANewSyllableAndComposeUsesTheIndexTables) {
  CHanAutomata a;
  uint16_t out = 0;
  a.Input_Jamo(0x3131, &out);
  a.Reset_State();
  EXPECT_EQ(HAN_APPEND, a.Input_Jamo(0x314F, &out));  // a vowel alone after the reset
  EXPECT_EQ(0x314F, out);
  EXPECT_EQ(0xAC00u, CHanAutomata::Compose_Syllable(0x3131, 0x314F, 0));
  EXPECT_EQ(0xD7A3u, CHanAutomata::Compose_Syllable(0x314E, 0x3163, 0x314E));  // 힣
  EXPECT_EQ(0xAC00u, CHanAutomata::Compose_Syllable(0x3131, 0x314F, 0x3130));  // below the jamo: no final
  EXPECT_EQ(0xB530u, CHanAutomata::Compose_Syllable(0x3138, 0x314F, 0x3138));  // ㄸ is no final
}

}  // namespace
