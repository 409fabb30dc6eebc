#include "DiscText.h"

#include "LoaderDef.h"

namespace {

// The bytes of a name that count: at most DISC_NAME_MAX, without trailing
// spaces (the deck pads names with them).
int NameLength(const BYTE* bytes, int len) {
  if (!bytes || len <= 0) return 0;
  if (len > DISC_NAME_MAX) len = DISC_NAME_MAX;
  while (len > 0 && bytes[len - 1] == ' ') len--;
  return len;
}

}  // namespace

std::u16string DecodeWideName(const BYTE* bytes, int len, BOOL extension) {
  len = NameLength(bytes, len);
  // The extension's dot starts a character: a "." byte that is the low half
  // of a 16-bit character (U+4E2E and its like) is no dot. Nor is the high
  // half of one (U+2E00-U+2EFF): the extension after a dot is single-byte
  // text, so a "." followed by a 0 or a byte above 0x7F starts a character.
  int dot = len;
  if (extension)
    for (int i = 0; i < len; i += 2) {
      if (bytes[i] != '.') continue;
      BOOL single = TRUE;
      for (int j = i + 1; j < len && single; j++) single = bytes[j] != 0 && bytes[j] < 0x80;
      if (single) dot = i;
    }
  std::u16string text;
  int i = 0;
  for (; i < dot; i += 2) {
    // A lone last byte pairs with the 0 that ends the name.
    char16_t c = static_cast<char16_t>(bytes[i] << 8 | (i + 1 < dot ? bytes[i + 1] : 0));
    if (c == 0) return text;
    text.push_back(c);
  }
  for (i = dot; i < len && bytes[i]; i++) text.push_back(bytes[i]);
  return text;
}

std::u16string DecodeCodePageName(const BYTE* bytes, int len, UINT codePage) {
  len = NameLength(bytes, len);
  int end = 0;
  while (end < len && bytes[end]) end++;
  if (end == 0) return std::u16string();
  WCHAR text[DISC_NAME_MAX];
  int n = MultiByteToWideChar(codePage, 0, reinterpret_cast<LPCSTR>(bytes), end, text, DISC_NAME_MAX - 1);
  if (n <= 0) {
    // Too long for the text: the characters that fit.
    int cut = end;
    while (n <= 0 && cut > 1) {
      cut--;
      n = MultiByteToWideChar(codePage, 0, reinterpret_cast<LPCSTR>(bytes), cut, text, DISC_NAME_MAX - 1);
    }
    if (n <= 0) return std::u16string();
  }
  return std::u16string(text, text + n);
}

namespace {

// The ID3v1 genre list with its extensions, in the published order; two
// names keep the spelling the list has always had here.
const LPCWSTR kGenres[148] = {
    TEXT("Blues"), TEXT("Classic Rock"), TEXT("Country"), TEXT("Dance"), TEXT("Disco"), TEXT("Funk"),
    TEXT("Grunge"), TEXT("Hip-Hop"), TEXT("Jazz"), TEXT("Metal"), TEXT("New Age"), TEXT("Oldies"),
    TEXT("Other"), TEXT("Pop"), TEXT("R&B"), TEXT("Rap"), TEXT("Reggae"), TEXT("Rock"), TEXT("Techno"),
    TEXT("Industrial"), TEXT("Alternative"), TEXT("Ska"), TEXT("Death Metal"), TEXT("Pranks"),
    TEXT("Soundtrack"), TEXT("Euro-Techno"), TEXT("Ambient"), TEXT("Trip-Hop"), TEXT("Vocal"),
    TEXT("Jazz+Funk"), TEXT("Fusion"), TEXT("Trance"), TEXT("Classical"), TEXT("Instrumental"), TEXT("Acid"),
    TEXT("House"), TEXT("Game"), TEXT("Sound Clip"), TEXT("Gospel"), TEXT("Noise"), TEXT("AlternRock"),
    TEXT("Bass"), TEXT("Soul"), TEXT("Punk"), TEXT("Space"), TEXT("Meditative"), TEXT("Instrumental Pop"),
    TEXT("Instrumental Rock"), TEXT("Ethnic"), TEXT("Gothic"), TEXT("Darkwave"), TEXT("Techno-Industrial"),
    TEXT("Electronic"), TEXT("Pop-Folk"), TEXT("Eurodance"), TEXT("Dream"), TEXT("Southern Rock"),
    TEXT("Comedy"), TEXT("Cult"), TEXT("Gangsta"), TEXT("Top 40"), TEXT("Christian Rap"), TEXT("Pop/Funk"),
    TEXT("Jungle"), TEXT("Native American"), TEXT("Cabaret"), TEXT("New Wave"), TEXT("Psychadelic"),
    TEXT("Rave"), TEXT("Showtunes"), TEXT("Trailer"), TEXT("Lo-Fi"), TEXT("Tribal"), TEXT("Acid Punk"),
    TEXT("Acid Jazz"), TEXT("Polka"), TEXT("Retro"), TEXT("Musical"), TEXT("Rock & Roll"), TEXT("Hard Rock"),
    TEXT("Folk"), TEXT("Folk-Rock"), TEXT("National Folk"), TEXT("Swing"), TEXT("Fast Fusion"), TEXT("Bebob"),
    TEXT("Latin"), TEXT("Revival"), TEXT("Celtic"), TEXT("Bluegrass"), TEXT("Avantgarde"), TEXT("Gothic Rock"),
    TEXT("Progessive Rock"), TEXT("Psychedelic Rock"), TEXT("Symphonic Rock"), TEXT("Slow Rock"),
    TEXT("Big Band"), TEXT("Chorus"), TEXT("Easy Listening"), TEXT("Acoustic"), TEXT("Humour"), TEXT("Speech"),
    TEXT("Chanson"), TEXT("Opera"), TEXT("Chamber Music"), TEXT("Sonata"), TEXT("Symphony"),
    TEXT("Booty Bass"), TEXT("Primus"), TEXT("Porn Groove"), TEXT("Satire"), TEXT("Slow Jam"), TEXT("Club"),
    TEXT("Tango"), TEXT("Samba"), TEXT("Folklore"), TEXT("Ballad"), TEXT("Power Ballad"),
    TEXT("Rhythmic Soul"), TEXT("Freestyle"), TEXT("Duet"), TEXT("Punk Rock"), TEXT("Drum Solo"),
    TEXT("A capella"), TEXT("Euro-House"), TEXT("Dance Hall"), TEXT("Goa"), TEXT("Drum & Bass"),
    TEXT("Club-House"), TEXT("Hardcore"), TEXT("Terror"), TEXT("Indie"), TEXT("BritPop"), TEXT("Negerpunk"),
    TEXT("Polsk Punk"), TEXT("Beat"), TEXT("Christian Gangsta Rap"), TEXT("Heavy Metal"), TEXT("Black Metal"),
    TEXT("Crossover"), TEXT("Contemporary Christian"), TEXT("Christian Rock"), TEXT("Merengue"),
    TEXT("Salsa"), TEXT("Trash Metal"), TEXT("Anime"), TEXT("JPop"), TEXT("Synthpop"),
};
static_assert(sizeof(kGenres) / sizeof(kGenres[0]) == 148, "148 genres");

}  // namespace

LPCWSTR GenreName(BYTE genre) { return genre < 148 ? kGenres[genre] : TEXT(""); }
