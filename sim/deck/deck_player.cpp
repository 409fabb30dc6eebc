// The deck playing a disc file: the statuses of a loaded disc, the player's
// commands, item names in 16-bit text or the disc's code page, and the
// picture on video port 3 while a disc with picture is in.
#include <iconv.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "devices/board_control.h"
#include "sim/deck/deck_simulator.h"
#include "sim/deck/deck_tray.h"

namespace hu::sim {
namespace {

// These codes go first in each entry of an Out, followed by the data bytes; the entries are sent
// in the order they were queued.
enum : uint8_t { kDiscState = 0xCB, kPlayState = 0xCC, kDiscType = 0xCD, kPosition = 0xCE, kItem = 0xCF };
enum : uint8_t { kMode = 0xD2, kFileInfo = 0xD5, kCategories = 0xDA };
enum : uint8_t { kPlaying = 2, kStopped = 1, kPaused = 8, kFastForward = 7, kFastReverse = 5 };
// FolderFrame and NameFrame take their own header lengths, 17 and 11 bytes, off this limit to find
// the room left for a name.
enum : uint8_t { kMaxData = 142 };  // L = data + 2 is at most 144

// Packs the two low decimal digits into one byte: 59 becomes 0x59, and 123 becomes 0x23 because
// the hundreds are dropped.
uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); }
// Appends the low 16 bits, high byte first: 300 goes out as 0x01 0x2C.
void Word(std::vector<uint8_t>& d, int v) {
  d.push_back(static_cast<uint8_t>(v >> 8));
  d.push_back(static_cast<uint8_t>(v));
}

// Decodes without checking the sequences, relying on text that is already well formed; a sequence
// cut short at the end of the string yields the bits read so far.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = static_cast<uint8_t>(utf8[i]);
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
    i++;
    for (int k = 0; k < n && i < utf8.size(); k++, i++) c = c << 6 | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    if (c >= 0x10000) {
      // Characters past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
      // gives 0xD83D and 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Returns the text unchanged, still in UTF-8, when iconv has no converter for the page.
std::string ToCodePage(const std::string& utf8, int codepage) {
  iconv_t cd = iconv_open(("CP" + std::to_string(codepage)).c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  // iconv moves `in` and `o` past whatever it managed to convert, so each further pass resumes at
  // the character that stopped it.
  while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
    if (errno != EILSEQ && errno != EINVAL) break;
    // Only one byte is skipped here; the follower bytes of a dropped multi-byte character then
    // fail in turn and are skipped the same way.
    in++;  // a character the page lacks: dropped
    inLeft--;
  }
  iconv_close(cd);
  // outLeft counts the unused tail of the buffer, so this trims the string to the bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

constexpr off_t kMaxDiscFile = 4 << 20;

// A disc file is text: UTF-8 lines, tabs allowed, no other control bytes.
bool DiscText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
      i++;
      continue;
    }
    // The number of follower bytes the lead byte calls for. Stray followers, 0xC0, 0xC1 and
    // anything above 0xF4 get 0 and are refused below.
    size_t n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (!n || i + n >= text.size()) return false;  // a lead byte without its followers
    for (size_t k = 1; k <= n; k++)
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// Reads the three characters after the first as a decimal number: '2', '5', '0' gives 250.
// Characters that are not digits fall back to 3, 0 and 0, so a version without digits counts as
// 300.
int DeckSimulator::Version() const {
  auto digit = [](uint8_t b, int otherwise) { return b >= '0' && b <= '9' ? b - '0' : otherwise; };
  return digit(version_[1], 3) * 100 + digit(version_[2], 0) * 10 + digit(version_[3], 0);
}

// Every refusal, here or in InsertText, comes before the deck's state is touched, so a disc
// already in stays as it was and *why holds the reason.
bool DeckSimulator::InsertDisc(const std::string& path, std::string* why) {
  // A deck given nothing it can play reports no disc; it never sits on a
  // disc it cannot read.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = "cannot read " + path;
    return false;
  }
  // Tested before the file is opened, since opening a named pipe could block until something
  // writes to it.
  if (!S_ISREG(st.st_mode)) {
    *why = path + " is not a disc file";
    return false;
  }
  if (st.st_size == 0 || st.st_size > kMaxDiscFile) {
    *why = path + (st.st_size ? " is too large for a disc file" : " is empty");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!DiscText(text.str())) {
    *why = path + " is not a disc file (it holds binary data)";
    return false;
  }
  return InsertText(text.str(), path, why);
}

// Resets everything that depends on the disc, but queues no report and leaves view_.play and
// view_.disc to the caller. Both callers hold lock_.
void DeckSimulator::PutDisc(const Disc& disc) {
  disc_ = disc;
  has_file_ = true;
  disc_type_ = disc.type;
  locked_ = disc.lock;
  folder_ = 0;
  cursor_ = 1;
  title_ = 1;
  view_.item = 1;
  seconds_ = 0;
  search_ = 0;
  repeat_ = random_ = false;
  normal_mode_ = 3;
  deck_mode_ = 3;
  // The value 11 stays in the popup byte of ModeFrame until command 106 unlocks the disc.
  popup_ = locked_ ? 11 : 0;
  if (disc_.Files()) {
    // The disc's first file plays, in its own folder: a deck reads the
    // directory in the disc's order and starts where it finds a file.
    for (size_t e = 1; e < disc_.entries.size(); e++) {
      if (disc_.entries[e].folder) continue;
      // folder_ has to be set before Listing() is called, as the item number is the file's place
      // in that folder's listing, not its entry number.
      folder_ = disc_.entries[e].parent;
      std::vector<int> l = Listing();
      // Items count from 1: if the listing is {-1, 4, 7} and the file is entry 4, the item is 2.
      for (size_t i = 0; i < l.size(); i++)
        if (l[i] == static_cast<int>(e)) view_.item = static_cast<int>(i + 1);
      break;
    }
  }
}

// Parses into a local disc first, then changes the state and collects the reports under lock_, and
// sends them only after the lock is released.
bool DeckSimulator::InsertText(const std::string& text, const std::string& origin, std::string* why) {
  Disc disc;
  if (!ParseDisc(text, &disc, why)) {
    *why = origin + ": " + *why;
    return false;
  }
  // Entry 0 is the top folder, so a file disc needs at least two entries to hold anything.
  if (disc.titles.empty() && disc.tracks.empty() && disc.entries.size() < 2) {
    *why = origin + " is not a disc file (no title, track or file)";
    return false;
  }
  Out out;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Must run before PutDisc, which overwrites the old disc's picture and pal settings that are
    // needed to switch its video off.
    if (has_file_ && disc_.Picture()) hu::board::SetVideo(3, false, disc_.pal);
    PutDisc(disc);
    out.push_back({kDiscState, {3, 0}});
    out.push_back({kDiscType, {disc.type, 0}});
    out.push_back({kDiscState, {4, 0}});
    out.push_back({kDiscState, {5, 0}});
    out.push_back({kItem, ItemFrame()});
    // A 300 deck tells the folder it starts in (the player names the top
    // one), here and in its status; an older one waits to be asked.
    if (disc_.Files() && V300()) out.push_back({kFileInfo, FolderFrame(folder_)});
    // A locked disc announces its popup and stays stopped; any other disc reports that it is
    // playing straight away.
    if (locked_) {
      out.push_back({kMode, ModeFrame()});
      out.push_back({kPlayState, {kStopped, 0, 0}});
    } else {
      out.push_back({kPlayState, {kPlaying, 0, 0}});
    }
  }
  record().Note("disc " + origin + (disc.lock ? " (locked)" : ""));
  if (!SetTrayDisc(text) || !SetTrayPlace(nullptr)) record().Note("the tray could not be kept");
  // A locked disc shows its picture once the password lets it play.
  if (disc.Picture() && !disc.lock) hu::board::SetVideo(3, true, disc.pal);
  for (auto& [code, data] : out) Report(code, data);
  return true;
}

// Puts the kept disc back by parsing its stored text again. It queues no reports, and when the
// text is empty or does not parse the deck is left untouched.
void DeckSimulator::RestoreTray() {
  const std::string text = TrayDisc();
  Disc disc;
  std::string why;
  if (text.empty() || !ParseDisc(text, &disc, &why)) return;
  std::string at;
  {
    std::lock_guard<std::mutex> g(lock_);
    PutDisc(disc);
    // Loaded and ready from the start, not playing until it is told to.
    view_.disc = 5;
    view_.play = kStopped;
    // A file disc comes back at the file it was playing: the deck keeps
    // its place, as the player keeps only the item's number and the time.
    TrayPlace place;
    // The stored numbers may not fit this disc, so they are checked against it; if they fail, the
    // first file chosen by PutDisc stands.
    if (disc_.Files() && TrayPlaceOf(&place) && PlaceIsAFile(place)) {
      folder_ = place.folder;
      cursor_ = view_.item = place.item;
      at = " at file " + std::to_string(place.item);
    }
    // A DVD comes back at its title, chapter and time, as a DVD deck keeps
    // its resume point while the car is off: its player knows no title.
    TitlePlace title;
    // The title is bounded before it is used as an index for the chapter test. With two titles on
    // the disc, a kept title 3 is ignored and the disc starts at its beginning.
    if (disc_.Titled() && TitlePlaceOf(&title) && title.title <= static_cast<int>(disc_.titles.size()) &&
        title.chapter <= static_cast<int>(disc_.titles[title.title - 1].size())) {
      title_ = title.title;
      view_.item = title.chapter;
      // ItemLength reads title_ and view_.item, so both are set first. A time at or past the end
      // restarts the chapter: 300 s into a 300 s chapter becomes 0.
      seconds_ = title.seconds < ItemLength() ? title.seconds : 0;
      at = " at title " + std::to_string(title_) + " chapter " + std::to_string(view_.item) + " " +
           std::to_string(seconds_) + " s";
    }
  }
  record().Note("disc kept in the tray" + at);
  if (disc.Picture() && !disc.lock) hu::board::SetVideo(3, true, disc.pal);
}

bool DeckSimulator::PlaceIsAFile(const TrayPlace& place) const {
  const int entries = static_cast<int>(disc_.entries.size());
  if (place.folder >= entries || (place.folder > 0 && !disc_.entries[place.folder].folder)) return false;
  const std::vector<int> l = disc_.Listing(place.folder, V300());
  if (place.item > static_cast<int>(l.size())) return false;
  const int e = l[place.item - 1];
  // A negative row is the " .." line, so this accepts files only and never indexes the entries
  // with a negative number.
  return e > 0 && e < entries && !disc_.entries[e].folder;
}

// Called on an item change, a pause and a stop. The plain position updates of PlayerTick do not
// store anything, so the kept time can lag behind the playing time.
void DeckSimulator::KeepTitlePlace() {
  if (!has_file_ || !disc_.Titled()) return;
  if (!SetTitlePlace({title_, view_.item, seconds_})) record().Note("the place could not be kept");
}

void DeckSimulator::PlayerEject() {
  if (has_file_ && (!SetTrayDisc("") || !SetTrayPlace(nullptr))) record().Note("the tray could not be kept");
  // The picture is switched off while disc_ still describes the disc; the lines below clear it.
  if (has_file_ && disc_.Picture()) hu::board::SetVideo(3, false, disc_.pal);
  has_file_ = false;
  disc_ = Disc();
  disc_type_ = 0;
  locked_ = false;
  popup_ = 0;
  repeat_ = random_ = false;
  normal_mode_ = deck_mode_ = 3;
  // Nothing plays without a disc: the tray reports again.
  view_.play = kStopped;
  view_.item = 1;
  seconds_ = 0;
  search_ = 0;
}

// Counts the chapters of the current title, the rows of the current folder, or the tracks. Folder
// rows and the " .." row are included, so an item within the count is not necessarily playable.
int DeckSimulator::ItemCount() const {
  if (disc_.Titled()) return title_ <= static_cast<int>(disc_.titles.size()) ? static_cast<int>(disc_.titles[title_ - 1].size()) : 0;
  if (disc_.Files()) return static_cast<int>(Listing().size());
  return static_cast<int>(disc_.tracks.size());
}

// Gives seconds, and 0 for an item out of range, a folder or the " .." row. PlayerTick treats an
// item of length 0 as ended on its first tick.
int DeckSimulator::ItemLength() const {
  const int item = view_.item;
  if (item < 1 || item > ItemCount()) return 0;
  if (disc_.Titled()) return disc_.titles[title_ - 1][item - 1];
  if (disc_.Files()) {
    int e = Listing()[item - 1];
    return e > 0 && !disc_.entries[e].folder ? disc_.entries[e].length : 0;
  }
  return disc_.tracks[item - 1];
}

// All three layouts are 13 bytes long. The time in them is the item's length in BCD, so 3725 s
// goes out as 0x01 0x02 0x05; the playing time travels separately in kPosition, as plain binary.
std::vector<uint8_t> DeckSimulator::ItemFrame() const {
  const int len = ItemLength(), h = len / 3600, m = len / 60 % 60, s = len % 60;
  std::vector<uint8_t> d;
  if (disc_.Titled()) {
    d = {static_cast<uint8_t>(title_)};
    Word(d, view_.item);
    Word(d, static_cast<int>(disc_.titles.size()));
    Word(d, ItemCount());
    d.insert(d.end(), {0, 0, 0, Bcd(h), Bcd(m), Bcd(s)});
  } else if (disc_.Files()) {
    d = {0};
    Word(d, view_.item);
    Word(d, V300() ? 0 : FolderNumber(folder_));
    Word(d, ItemCount());
    d.insert(d.end(), {Bcd(h), Bcd(m), Bcd(s), 0});
    // The cursor row moved by command 81, which can differ from the item that is playing.
    Word(d, cursor_);
  } else {
    d = {static_cast<uint8_t>(view_.item), 0, 0, 0, 0};
    Word(d, ItemCount());
    d.insert(d.end(), {Bcd(h), Bcd(m), Bcd(s), 0, 0, 0});
  }
  return d;
}

std::vector<uint8_t> DeckSimulator::ModeFrame() const {
  int n = 0;
  // Turns the search speed into its power of two: 16 gives 4, 2 gives 1, and no search gives 0.
  // The sign is dropped, as the direction is told by the play state.
  for (int a = search_ < 0 ? -search_ : search_; a > 1; a >>= 1) n++;
  return {0, static_cast<uint8_t>(n), deck_mode_, 0, popup_, 0, 0};
}

std::vector<uint8_t> DeckSimulator::NameBytes(const std::string& utf8, bool extension, size_t max) const {
  std::vector<uint8_t> b;
  // Names go in the code page on a disc of type 19 only; other discs keep
  // 16-bit names and use the code page for their tags.
  if (disc_.codepage && disc_.type == 19 && V300()) {
    std::string s = ToCodePage(utf8, disc_.codepage);
    b.assign(s.begin(), s.end());
  } else {
    std::u16string text = Utf16(utf8);
    // On a 300 deck the extension goes in single bytes from the last dot on, if the caller asks
    // for it: "a.mp3" becomes 00 61 2E 6D 70 33. Extension characters from 0x100 up still take two
    // bytes.
    size_t dot = extension && V300() ? text.rfind(u'.') : std::u16string::npos;
    for (size_t i = 0; i < text.size(); i++) {
      if (dot != std::u16string::npos && i >= dot && text[i] < 0x100) {
        b.push_back(static_cast<uint8_t>(text[i]));
      } else {
        b.push_back(static_cast<uint8_t>(text[i] >> 8));
        b.push_back(static_cast<uint8_t>(text[i]));
      }
    }
  }
  if (b.size() > max) b.resize(max);  // cut to the frame
  return b;
}

// Takes the folder as an argument because command 140 can ask about one other than the current
// folder.
std::vector<uint8_t> DeckSimulator::FolderFrame(int entry) const {
  std::vector<uint8_t> d = {1};
  Word(d, FolderNumber(entry));
  Word(d, static_cast<int>(disc_.Listing(entry, V300()).size()));
  // Zeros fill the header up to 16 bytes, which puts the name's length at index 16 and the name at
  // 17.
  d.resize(16, 0);
  std::string path;
  // Climbs from the folder to the top, putting each name in front, so a folder Live inside Music
  // gives "\Music\Live". The top folder gives an empty path.
  for (int e = entry; e > 0; e = disc_.entries[e].parent) path = "\\" + disc_.entries[e].name + path;
  std::vector<uint8_t> name = NameBytes(path, false, kMaxData - 17);
  d.push_back(static_cast<uint8_t>(name.size()));
  // The name ends the data: the checksum follows it.
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

// An empty result means there is no such item; Name drops it rather than sending a report without
// data.
std::vector<uint8_t> DeckSimulator::NameFrame(int item) const {
  std::vector<int> l = Listing();
  if (item < 1 || item > static_cast<int>(l.size())) return {};
  const int e = l[item - 1];
  // The " .." row has a negative number, so that test comes first and keeps it from being used as
  // an index.
  const bool folder = e < 0 || disc_.entries[e].folder;
  std::vector<uint8_t> d = {2};
  Word(d, item);
  d.push_back(static_cast<uint8_t>(folder ? 16 : disc_.entries[e].type));
  d.insert(d.end(), {0, 0, 0, 0});
  Word(d, e < 0 ? 0 : e);
  d.push_back(0);
  std::vector<uint8_t> name = NameBytes(e < 0 ? " .." : disc_.entries[e].name, !folder, kMaxData - 11);
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

// Unlike NameFrame, this answers for any item: one without tags, a folder or a number out of range
// gets the full 132 bytes with 255 at index 3.
std::vector<uint8_t> DeckSimulator::TagFrame(int item) const {
  std::vector<int> l = Listing();
  std::vector<uint8_t> d(132, 0);
  d[0] = 3;
  d[1] = static_cast<uint8_t>(item >> 8);
  d[2] = static_cast<uint8_t>(item);
  const DiscEntry* e = item >= 1 && item <= static_cast<int>(l.size()) && l[item - 1] > 0 ? &disc_.entries[l[item - 1]]
                                                                                          : nullptr;
  if (!e || e->folder || (e->title.empty() && e->artist.empty() && e->album.empty())) {
    d[3] = 255;
    return d;
  }
  const int cp = disc_.codepage ? disc_.codepage : 1252;
  const std::string* fields[3] = {&e->title, &e->artist, &e->album};
  for (int f = 0; f < 3; f++) {
    // The limit of 30 counts bytes after conversion. Title, artist and album start at 7, 37 and
    // 67; a shorter text leaves zeros behind it, and one of 30 bytes has no terminator.
    std::string s = ToCodePage(*fields[f], cp).substr(0, 30);
    memcpy(&d[7 + 30 * f], s.data(), s.size());
  }
  d[131] = static_cast<uint8_t>(e->genre);
  return d;
}

void DeckSimulator::Name(int item, Out* out) {
  switch (names_) {
    case Names::kOk: out->push_back({kFileInfo, NameFrame(item)}); break;
    case Names::kNever: break;
    // Answers with the name of the following item, and with item 1 when the last one was asked
    // for.
    case Names::kOther: out->push_back({kFileInfo, NameFrame(item + 1 <= ItemCount() ? item + 1 : 1)}); break;
    case Names::kLate: {
      std::vector<uint8_t> frame = NameFrame(item);
      // The frame is built now and copied into the callback, so a late answer still names the item
      // as it was when asked, even if the folder has changed since.
      scheduler().After(late_ms_, [this, frame] {
        if (!frame.empty()) Report(kFileInfo, frame);
      });
      break;
    }
  }
  // Removes the answer just queued when NameFrame found no such item.
  if (!out->empty() && out->back().second.empty()) out->pop_back();
}

// A locked disc gets its mode, with the popup, instead of playing. Otherwise any search ends here,
// which is how a new item returns to normal speed.
void DeckSimulator::Play(Out* out) {
  if (locked_) {
    out->push_back({kMode, ModeFrame()});
    return;
  }
  search_ = 0;
  out->push_back({kPlayState, {kPlaying, 0, 0}});
}

void DeckSimulator::SetItem(int item, Out* out) {
  // An item out of range, and below a folder or " .." row, is ignored before anything changes. The
  // step and PlayerTick rely on that.
  if (item < 1 || item > ItemCount()) return;
  if (disc_.Files()) {
    const int e = Listing()[item - 1];
    if (e < 0 || disc_.entries[e].folder) return;
    cursor_ = item;
  }
  view_.item = item;
  seconds_ = 0;
  if (disc_.Files()) {
    const TrayPlace place = {folder_, item};
    if (!SetTrayPlace(&place)) record().Note("the place could not be kept");
  }
  KeepTitlePlace();
  out->push_back({kItem, ItemFrame()});
  out->push_back({kPosition, {0, 0, 0, 0}});
  Play(out);
}

// Returns false only for an unknown command; a known one that has no effect still returns true. It
// takes no lock itself.
bool DeckSimulator::PlayerCommand(uint8_t command, const uint8_t* d, Out* out) {
  auto step = [&](int dir) {
    // The next (or previous) playable item.
    for (int i = view_.item + dir; i >= 1 && i <= ItemCount(); i += dir) {
      if (disc_.Files()) {
        const int e = Listing()[i - 1];
        if (e < 0 || disc_.entries[e].folder) continue;
      }
      SetItem(i, out);
      return;
    }
  };
  switch (command) {
    case 69:
    case 70: Play(out); break;
    case 74:
      KeepTitlePlace();
      out->push_back({kPlayState, {kPaused, 0, 0}});
      break;
    case 66:
      seconds_ = 0;
      search_ = 0;
      KeepTitlePlace();
      out->push_back({kPlayState, {kStopped, 0, 0}});
      break;
    case 72:
      // Hours, minutes and seconds arrive as plain binary: 1, 2, 5 is 3725 s. The time is not held
      // to the item's length; if it lies beyond, the next tick while playing ends the item.
      seconds_ = d[0] * 3600 + d[1] * 60 + d[2];
      out->push_back({kPosition, {d[0], d[1], d[2], 0}});
      break;
    case 77:
    case 78: {
      int a = search_ < 0 ? -search_ : search_;
      // Each press doubles the speed, 2, 4, 8, 16, and then stays at 16. Changing direction keeps
      // the size: +4 followed by command 78 gives -8.
      a = a == 0 ? 2 : a < 16 ? a * 2 : 16;
      search_ = command == 77 ? a : -a;
      out->push_back({kPlayState, {command == 77 ? kFastForward : kFastReverse, 0, 0}});
      out->push_back({kMode, ModeFrame()});
      break;
    }
    // PlayerTick calls this command with a null `d`, so this case must not read any data.
    case 79: step(1); break;
    case 80: step(-1); break;
    case 99:
      if (disc_.Titled() && d[0] >= 1 && d[0] <= disc_.titles.size()) {
        // title_ is set before SetItem, which checks the chapter against the count of the current
        // title.
        title_ = d[0];
        view_.item = 0;
        SetItem(1, out);
      } else {
        SetItem(d[0], out);
      }
      break;
    // A two-byte item number, high byte first: 1, 44 is item 300.
    case 100: SetItem(d[0] << 8 | d[1], out); break;
    case 81: {
      if (!disc_.Files()) break;
      const int count = ItemCount();
      int c = cursor_;
      switch (d[0]) {
        case 1: c--; break;
        case 2: c++; break;
        case 3: c -= 6; break;
        case 4: c += 6; break;
        case 5: {
          // A cursor outside the listing gives entry 0, which leads to the top folder below.
          const int e = c >= 1 && c <= count ? Listing()[c - 1] : 0;
          if (e > 0 && !disc_.entries[e].folder) {
            SetItem(c, out);
            return true;
          }
          // A folder is entered (" .." leaves one) and reported at once.
          folder_ = e < 0 ? disc_.entries[folder_].parent : e;
          if (folder_ < 0) folder_ = 0;
          cursor_ = 1;
          out->push_back({kFileInfo, FolderFrame(folder_)});
          out->push_back({kItem, ItemFrame()});
          return true;
        }
      }
      // Holds the cursor inside the listing: from row 5 of 8, six rows down stops at 8, and from
      // row 2, six rows up stops at 1.
      cursor_ = c < 1 ? 1 : c > count ? count : c;
      out->push_back({kItem, ItemFrame()});
      break;
    }
    case 88:
    case 90: {
      // Repeat (88 {1}) and random (90 {1}) are two settings of the deck;
      // random shows over repeat, and repeat turned on ends random. A film
      // disc told its normal mode reports it as a film's (2).
      if (command == 88) {
        repeat_ = d[0] == 1;
        if (repeat_) random_ = false;
        // Stays in force until PutDisc or PlayerEject sets the normal mode back to 3.
        if (!repeat_ && disc_.Titled()) normal_mode_ = 2;
      } else {
        random_ = d[0] == 1;
      }
      const uint8_t mode = random_ ? 15 : repeat_ ? 4 : normal_mode_;
      // The mode is reported only when the shown value changes; turning repeat on under random
      // changes it from 15 to 4.
      if (mode != deck_mode_) {
        deck_mode_ = mode;
        out->push_back({kMode, ModeFrame()});
      }
      break;
    }
    case 106:
      if (locked_ && d[0] == 1) {
        // Both fields are cleared before the reports are built: ModeFrame would still show the
        // popup, and Play would refuse a locked disc.
        locked_ = false;
        popup_ = 0;
        if (disc_.Picture()) hu::board::SetVideo(3, true, disc_.pal);
        out->push_back({kMode, ModeFrame()});
        Play(out);
      } else if (locked_) {
        out->push_back({kMode, ModeFrame()});
      }
      break;
    case 112:
      category_ = d[0];
      if (!V300()) out->push_back({kCategories, {category_, 7}});
      break;
    case 133: PlayerStatus(out); break;
    case 140: {
      const int n = d[1] << 8 | d[2];
      // The first byte picks the kind of answer, folder, name or tags, and comes back as the first
      // byte of that answer.
      if (d[0] == 1) {
        // Requests count the top folder as 1 on every deck; only a 300
        // deck's reports count it as 0.
        const int entry = n - 1;
        if (entry >= 0 && entry < static_cast<int>(disc_.entries.size()) && disc_.entries[entry].folder)
          out->push_back({kFileInfo, FolderFrame(entry)});
      } else if (d[0] == 2) {
        Name(n, out);
      } else if (d[0] == 3) {
        out->push_back({kFileInfo, TagFrame(n)});
      }
      break;
    }
    default: return false;
  }
  return true;
}

void DeckSimulator::PlayerStatus(Out* out) {
  // Tells the whole state in one go, with 5 for a disc that is in and 7 for none. The item and
  // folder are left out without a disc.
  out->push_back({kDiscState, {static_cast<uint8_t>(has_file_ ? 5 : 7), 0}});
  out->push_back({kPlayState, {static_cast<uint8_t>(view_.play), 0, 0}});
  out->push_back({kDiscType, {disc_type_, 0}});
  out->push_back({kPosition, {static_cast<uint8_t>(seconds_ / 3600), static_cast<uint8_t>(seconds_ / 60 % 60),
                              static_cast<uint8_t>(seconds_ % 60), 0}});
  if (has_file_) out->push_back({kItem, ItemFrame()});
  if (has_file_ && disc_.Files() && V300()) out->push_back({kFileInfo, FolderFrame(folder_)});
  out->push_back({kMode, ModeFrame()});
  if (!V300()) out->push_back({kCategories, {category_, 7}});
}

void DeckSimulator::PlayerTick(Out* out) {
  if (view_.play != kPlaying && view_.play != kFastForward && view_.play != kFastReverse) return;
  // Each call advances one second in normal play, or by the signed search speed during a search.
  seconds_ += search_ == 0 ? 1 : search_;
  // A reverse search stops at the start of the item and does not go back to the one before: 3 s at
  // -8 becomes 0.
  if (seconds_ < 0) seconds_ = 0;
  if (seconds_ >= ItemLength()) {
    // The item ends: the next one plays; after the last the deck stops.
    const int before = view_.item;
    PlayerCommand(79, nullptr, out);
    // An unchanged item means the step found nothing playable after it, so the deck stops.
    // Otherwise SetItem has already reset the time and queued the reports.
    if (view_.item == before) {
      seconds_ = 0;
      out->push_back({kPlayState, {kStopped, 0, 0}});
    }
    return;
  }
  out->push_back({kPosition, {static_cast<uint8_t>(seconds_ / 3600), static_cast<uint8_t>(seconds_ / 60 % 60),
                              static_cast<uint8_t>(seconds_ % 60), 0}});
}

// A wrong argument returns false with *handled still true and the usage in *reply; *handled turns
// false only when the word is not one of these knobs.
bool DeckSimulator::OnPlayerKnob(const std::vector<std::string>& a, std::string* reply, bool* handled) {
  *handled = true;
  long long v = 0;
  if (a[0] == "names") {
    std::lock_guard<std::mutex> g(lock_);
    if (a.size() == 2 && a[1] == "ok") names_ = Names::kOk;
    else if (a.size() == 2 && a[1] == "never") names_ = Names::kNever;
    else if (a.size() == 2 && a[1] == "other") names_ = Names::kOther;
    else if (a.size() == 3 && a[1] == "late" && ParseNumber(a[2], 0, 60000, &v)) {
      names_ = Names::kLate;
      late_ms_ = static_cast<int>(v);
    } else {
      *reply = "usage: names ok|never|late MS|other";
      return false;
    }
    return true;
  }
  if (a[0] == "popup") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) {
      *reply = "usage: popup N";
      return false;
    }
    std::vector<uint8_t> frame;
    {
      // The frame is built under the lock, and the report goes out after the lock is released.
      std::lock_guard<std::mutex> g(lock_);
      popup_ = static_cast<uint8_t>(v);
      frame = ModeFrame();
    }
    Report(kMode, frame);
    return true;
  }
  *handled = false;
  return false;
}

}  // namespace hu::sim
