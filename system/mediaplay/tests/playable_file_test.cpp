// The music player's playable test over generated ASF headers, well and
// badly formed, and over real songs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PlayableFile.h"
#include "hu/testing.h"
#include "mediagen.h"

namespace {

namespace fs = std::filesystem;

class PlayableFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(unit_.fs() + "/MUL_USB"); }
  // Writes the bytes as \MUL_USB\<name>; its CE path.
  std::u16string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(unit_.fs() + "/MUL_USB/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return u"\\MUL_USB\\" + std::u16string(name.begin(), name.end());
  }
  hu::test::Unit unit_;
};

mediagen::AsfOptions Drm(std::string type = "DRM") {
  mediagen::AsfOptions o;
  o.protection = type;
  return o;
}

TEST_F(PlayableFileTest, ProtectedAsfFilesAreRefused) {
  std::vector<uint8_t> drm = mediagen::AsfHeader(Drm());
  mediagen::AsfOptions small_object = Drm(), huge_object = Drm(), short_file = Drm(), header_ends = Drm(),
                       wide_header = Drm(), no_objects = Drm(), many = Drm(), plain;
  small_object.object_size = 23;
  huge_object.object_size = 0xFFFFFFFFFFFFFFF0ULL;
  short_file.truncate = drm.size() - 17;  // the file ends within "DRM" (NUL, key, address follow)
  header_ends.header_size = 30 + 104 - 1;  // the encryption object lies past the header
  wide_header.header_size = 0x100000000ULL + 10;  // only the low 32 bits would stop at the first object
  no_objects.object_count = 1;
  many.object_count = 0xFFFFFFFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    BOOL playable;
  } cases[] = {
      {"drm.wma", drm, FALSE},
      {"drm.WMA", drm, FALSE},
      {"drm.mp3", drm, TRUE},  // the extension decides
      {"drm.OGG", drm, TRUE},
      {"drm.Wma", drm, TRUE},  // compared exactly
      {"drm.asf", drm, TRUE},
      {"xyz.wma", mediagen::AsfHeader(Drm("XYZ")), TRUE},
      {"dr.wma", mediagen::AsfHeader(Drm("DR")), TRUE},  // type length 3: not "DRM"
      {"plain.wma", mediagen::AsfHeader(plain), TRUE},
      {"tiny.wma", std::vector<uint8_t>(drm.begin(), drm.begin() + 29), TRUE},
      {"empty.wma", {}, TRUE},
      {"notasf.wma", std::vector<uint8_t>(100, 0x55), TRUE},
      {"smallobject.wma", mediagen::AsfHeader(small_object), TRUE},
      {"hugeobject.wma", mediagen::AsfHeader(huge_object), FALSE},  // read before the size is used
      {"short.wma", mediagen::AsfHeader(short_file), TRUE},
      {"headerends.wma", mediagen::AsfHeader(header_ends), TRUE},
      {"wideheader.wma", mediagen::AsfHeader(wide_header), FALSE},
      {"oneobject.wma", mediagen::AsfHeader(no_objects), TRUE},
      {"manyobjects.wma", mediagen::AsfHeader(many), FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.playable, IsPlayableFile(Put(c.name, c.bytes).c_str()));
  }
  EXPECT_FALSE(IsPlayableFile(TEXT("\\MUL_USB\\missing.wma")));
  EXPECT_TRUE(IsPlayableFile(TEXT("\\MUL_USB\\missing.mp3")));
  EXPECT_TRUE(IsPlayableFile(TEXT("\\MUL_USB\\no extension")));
}

TEST_F(PlayableFileTest, ObjectsPastTheFileEndTheWalk) {
  // A first object whose size points past the file, then the encryption
  // object: the walk stops at the first.
  mediagen::AsfOptions o = Drm();
  std::vector<uint8_t> b = mediagen::AsfHeader(o);
  b[30 + 16] = 0xFF;  // the properties object's size: far past the end
  b[30 + 20] = 0x01;
  EXPECT_TRUE(IsPlayableFile(Put("past.wma", b).c_str()));
}

TEST_F(PlayableFileTest, GeneratedSongsArePlayable) {
  for (const char* name : {"song.wma", "song.mp3", "song.ogg"}) {
    SCOPED_TRACE(name);
    mediagen::SongOptions o;
    o.seconds = 1;
    std::string why;
    ASSERT_TRUE(mediagen::MakeSong(unit_.fs() + "/MUL_USB/" + name, o, &why)) << why;
    std::string n(name);
    EXPECT_TRUE(IsPlayableFile((u"\\MUL_USB\\" + std::u16string(n.begin(), n.end())).c_str()));
  }
}

}  // namespace
