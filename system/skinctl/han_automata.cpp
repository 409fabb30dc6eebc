/*
 * Builds Hangul syllables from jamo typed one at a time. Input_Jamo moves a state machine on by
 * one key, keeps the open syllable's parts in the object, and hands out the character to show
 * together with a code saying whether it follows the last character or replaces it. The pair
 * tables decide which jamo join or split, and Compose_Syllable turns the parts into a code point.
 * When a vowel or a doubled consonant pulls a final into the next syllable, m_dwDone holds the
 * corrected earlier one. The state lasts between calls, so one object must get the keys in typing
 * order.
 */
#include "han_automata.h"

namespace {

constexpr uint32_t kFirst = 0x3131;  // ㄱ
constexpr uint32_t kLast = 0x3163;   // ㅣ
constexpr uint32_t kFirstVowel = 0x314F;  // ㅏ

constexpr uint8_t kVowel = 0x01, kConsonant = 0x02;

// Class of each code U+3131-U+3164: 0x01 vowel, 0x02 consonant, 0x04
// compound, 0x08 basic consonant.
constexpr uint8_t kClass[52] = {
    0x0A, 0x0E, 0x06, 0x0A, 0x06, 0x06, 0x0A, 0x0E, 0x0A, 0x06, 0x06, 0x06, 0x06,  // ㄱ ㄲ ㄳ ㄴ ㄵ ㄶ ㄷ ㄸ ㄹ ㄺ ㄻ ㄼ ㄽ
    0x06, 0x06, 0x06, 0x0A, 0x0A, 0x0E, 0x06, 0x0A, 0x0E, 0x0A, 0x0A, 0x0E, 0x0A,  // ㄾ ㄿ ㅀ ㅁ ㅂ ㅃ ㅄ ㅅ ㅆ ㅇ ㅈ ㅉ ㅊ
    0x0A, 0x0A, 0x0A, 0x0A,                                                        // ㅋ ㅌ ㅍ ㅎ
    0x01, 0x05, 0x01, 0x05, 0x01, 0x05, 0x01, 0x05, 0x01, 0x05, 0x05, 0x05, 0x01,  // ㅏ ㅐ ㅑ ㅒ ㅓ ㅔ ㅕ ㅖ ㅗ ㅘ ㅙ ㅚ ㅛ
    0x01, 0x05, 0x05, 0x05, 0x01, 0x01, 0x05, 0x01, 0x00,                          // ㅜ ㅝ ㅞ ㅟ ㅠ ㅡ ㅢ ㅣ U+3164
};

// Initial (L) index of each consonant U+3131-U+314E (clusters 0).
constexpr uint8_t kInitialIndex[30] = {0, 1, 0, 2, 0, 0, 3, 4, 5, 0, 0, 0, 0, 0, 0,
                                       0, 6, 7, 8, 0, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
// Final (T) index of each consonant U+3131-U+314E (ㄸ, ㅃ, ㅉ 0).
constexpr uint8_t kFinalIndex[30] = {1,  2,  3,  4,  5,  6,  7,  0,  8,  9,  10, 11, 12, 13, 14,
                                     15, 16, 17, 0,  18, 19, 20, 21, 22, 0,  23, 24, 25, 26, 27};

// For joining, a followed by b gives result. In kSplit the roles differ: a is the whole final, b
// stays behind and result moves on.
struct Pair {
  uint16_t a, b, result;
};

constexpr Pair kDoubleInitial[] = {
    {0x3131, 0x3131, 0x3132}, {0x3137, 0x3137, 0x3138}, {0x3142, 0x3142, 0x3143},
    {0x3145, 0x3145, 0x3146}, {0x3148, 0x3148, 0x3149}};
// These doubles cannot be finals, so both consonants leave the syllable and open the next one.
constexpr Pair kDoubleNoFinal[] = {{0x3137, 0x3137, 0x3138}, {0x3142, 0x3142, 0x3143}, {0x3148, 0x3148, 0x3149}};
constexpr Pair kCompoundVowel[] = {{0x3157, 0x314F, 0x3158}, {0x3157, 0x3163, 0x315A}, {0x315C, 0x3153, 0x315D},
                                   {0x315C, 0x3163, 0x315F}, {0x3161, 0x3163, 0x3162}, {0x314F, 0x3163, 0x3150},
                                   {0x3151, 0x3163, 0x3152}, {0x3153, 0x3163, 0x3154}, {0x3155, 0x3163, 0x3156}};
// Third strokes, kept apart from the first joins: ㅗ, ㅏ, ㅣ goes through ㅘ to ㅙ.
constexpr Pair kSecondCompoundVowel[] = {{0x3158, 0x3163, 0x3159}, {0x315D, 0x3163, 0x315E}};
constexpr Pair kFinalCluster[] = {{0x3131, 0x3145, 0x3133}, {0x3134, 0x3148, 0x3135}, {0x3134, 0x314E, 0x3136},
                                  {0x3139, 0x3131, 0x313A}, {0x3139, 0x3141, 0x313B}, {0x3139, 0x3142, 0x313C},
                                  {0x3139, 0x3145, 0x313D}, {0x3139, 0x314C, 0x313E}, {0x3139, 0x314D, 0x313F},
                                  {0x3139, 0x314E, 0x3140}, {0x3142, 0x3145, 0x3144}};
// A final split into its two consonants: {final, first, second}.
constexpr Pair kSplit[] = {{0x3132, 0x3131, 0x3131}, {0x3133, 0x3131, 0x3145}, {0x3135, 0x3134, 0x3148},
                           {0x3136, 0x3134, 0x314E}, {0x3138, 0x3137, 0x3137}, {0x313A, 0x3139, 0x3131},
                           {0x313B, 0x3139, 0x3141}, {0x313C, 0x3139, 0x3142}, {0x313D, 0x3139, 0x3145},
                           {0x313E, 0x3139, 0x314C}, {0x313F, 0x3139, 0x314D}, {0x3140, 0x3139, 0x314E},
                           {0x3143, 0x3142, 0x3142}, {0x3144, 0x3142, 0x3145}, {0x3146, 0x3145, 0x3145},
                           {0x3149, 0x3148, 0x3148}};

// The order of a and b matters. 0 means no such pair, which is unambiguous because no table holds
// 0 as a result.
template <size_t N>
uint32_t Combine(const Pair (&table)[N], uint32_t a, uint32_t b) {
  for (const Pair& p : table)
    if (p.a == a && p.b == b) return p.result;
  return 0;
}

// Anything without an index gives 0, which is also the index of ㄱ, so callers must pass a real
// initial.
uint32_t InitialIndex(uint32_t c) { return c >= kFirst && c < kFirstVowel ? kInitialIndex[c - kFirst] : 0; }
uint32_t FinalIndex(uint32_t c) { return c >= kFirst && c < kFirstVowel ? kFinalIndex[c - kFirst] : 0; }
// The vowel codes run in the same order as the medials of the syllable block, so the offset is the
// index: ㅏ 0 to ㅣ 20.
uint32_t MedialIndex(uint32_t c) { return c >= kFirstVowel && c <= kLast ? c - kFirstVowel : 0; }

}  // namespace

uint32_t CHanAutomata::Compose_Syllable(uint32_t initial, uint32_t medial, uint32_t final_jamo) {
  uint32_t t = final_jamo < kFirst ? 0 : FinalIndex(final_jamo);
  // Each initial spans 21 medials of 28 finals, final 0 being none. For ㅎ, ㅏ, ㄴ the indexes are
  // 18, 0 and 4: 0xAC00 + (18 * 21 + 0) * 28 + 4 = 0xD55C, 한.
  return 0xAC00 + (InitialIndex(initial) * 21 + MedialIndex(medial)) * 28 + t;
}

// The states follow the open syllable: nothing, initial, vowel, compound vowel, final, final
// cluster. out may be null; the state still moves on.
int CHanAutomata::Input_Jamo(uint32_t j, uint16_t* out) {
  auto emit = [out](uint32_t c) {
    if (out) *out = static_cast<uint16_t>(c);
  };
  // Anything but a jamo is typed as it is and ends the syllable.
  if (j < kFirst || j > kLast) {
    m_dwState = AUTOMATA_BEGIN;
    emit(j);
    return HAN_APPEND;
  }
  const uint8_t cls = kClass[j - kFirst];
  const bool vowel = (cls & kVowel) != 0;
  const bool consonant = (cls & kConsonant) != 0;
  switch (m_dwState) {
    case AUTOMATA_BEGIN:
    default:
      m_dwInitial = j;
      // A vowel cannot open a syllable here: it stands alone, and the next key starts afresh.
      m_dwState = vowel ? AUTOMATA_BEGIN : AUTOMATA_CJ;
      emit(j);
      return HAN_APPEND;
    case AUTOMATA_CJ:
      if (!consonant) {
        m_dwMedial = j;
        m_dwState = AUTOMATA_JM;
        emit(Compose_Syllable(m_dwInitial, j, 0));
        return HAN_REPLACE;
      }
      // The state stays the same after doubling, so a third ㄱ finds no pair with ㄲ and is added as
      // a new initial.
      if (uint32_t d = Combine(kDoubleInitial, m_dwInitial, j)) {
        m_dwInitial = d;
        emit(d);
        return HAN_REPLACE;
      }
      m_dwInitial = j;
      emit(j);
      return HAN_APPEND;
    case AUTOMATA_JM:
    case AUTOMATA_JMM:
      if (!consonant) {
        const bool second = m_dwState == AUTOMATA_JMM;
        if (uint32_t v = second ? Combine(kSecondCompoundVowel, m_dwMedial, j) : Combine(kCompoundVowel, m_dwMedial, j)) {
          m_dwMedial = v;
          m_dwState = AUTOMATA_JMM;
          emit(Compose_Syllable(m_dwInitial, v, 0));
          return HAN_REPLACE;
        }
        m_dwState = AUTOMATA_BEGIN;
        emit(j);
        return HAN_APPEND;
      }
      // The consonant counts as a final only until the next key; a following vowel takes it away
      // again.
      m_dwFinal = j;
      m_dwState = AUTOMATA_JJ;
      emit(Compose_Syllable(m_dwInitial, m_dwMedial, j));
      return HAN_REPLACE;
    case AUTOMATA_JJ:
      if (uint32_t c = Combine(kFinalCluster, m_dwFinal, j)) {
        m_dwFinal = c;
        m_dwState = AUTOMATA_JE;
        emit(Compose_Syllable(m_dwInitial, m_dwMedial, c));
        return HAN_REPLACE;
      }
      if (uint32_t d = Combine(kDoubleNoFinal, m_dwFinal, j)) {
        // The earlier syllable must be composed before its initial is overwritten. 갇 and ㄷ give 가
        // in m_dwDone and ㄸ in out.
        m_dwDone = Compose_Syllable(m_dwInitial, m_dwMedial, 0);
        m_dwInitial = d;
        m_dwState = AUTOMATA_CJ;
        emit(d);
        return HAN_REPLACE_AND_APPEND;
      }
      // A vowel needs the final as its own initial: 간 and ㅏ become 가 and 나.
      if (!consonant) {
        m_dwDone = Compose_Syllable(m_dwInitial, m_dwMedial, 0);
        m_dwInitial = m_dwFinal;
        m_dwMedial = j;
        m_dwState = AUTOMATA_JM;
        emit(Compose_Syllable(m_dwInitial, j, 0));
        return HAN_REPLACE_AND_APPEND;
      }
      m_dwInitial = j;
      m_dwState = AUTOMATA_CJ;
      emit(j);
      return HAN_APPEND;
    case AUTOMATA_JE:
      if (consonant) {
        m_dwInitial = j;
        m_dwState = AUTOMATA_CJ;
        emit(j);
        return HAN_APPEND;
      }
      // Only the cluster's second half moves on: 닭 and ㅣ become 달 in m_dwDone and 기 in out.
      for (const Pair& p : kSplit) {
        if (p.a != m_dwFinal) continue;
        m_dwDone = Compose_Syllable(m_dwInitial, m_dwMedial, p.b);
        m_dwInitial = p.result;
        m_dwMedial = j;
        m_dwState = AUTOMATA_JM;
        emit(Compose_Syllable(p.result, j, 0));
        return HAN_REPLACE_AND_APPEND;
      }
      // Only a cluster leads here; a final without its pair starts over.
      m_dwInitial = j;
      m_dwState = AUTOMATA_BEGIN;
      emit(j);
      return HAN_APPEND;
  }
}
