// The desktop's icon for a dragged file: the icon theme's picture for the
// file's type, the most specific name first, found under the freedesktop
// data folders; our drawn page where no theme has one.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_icons.h"
#include "temp_dir.h"

namespace {

// Sets an environment variable for one test and puts it back.
class Env {
public:
  Env(const char* name, const std::string& value) : m_name(name) {
    const char* old = getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~Env() {
    if (m_had) setenv(m_name, m_old.c_str(), 1);
    else unsetenv(m_name);
  }

private:
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

plat::Bitmap Plain(int size, uint32_t argb) { return plat::Bitmap(size, size, argb); }

bool Same(const plat::Bitmap& a, const plat::Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.row(y)[x] != b.row(y)[x]) return false;
  return true;
}

TEST(FileIcons, NamesGoFromTheFilesOwnTypeToTheGenericOnes) {
  struct Case {
    const char* path;
    std::vector<std::string> names;
  } cases[] = {
      {"/songs/take 7.WAV", {"audio-x-wav", "audio-x-generic", "text-x-generic", "application-x-generic"}},
      {"/songs/mix.flac", {"audio-flac", "audio-x-generic", "text-x-generic", "application-x-generic"}},
      {"/presets/a.txt", {"text-plain", "text-x-generic", "application-x-generic"}},
      {"/presets/bank.fxb", {"text-x-generic", "application-x-generic"}},
      {"/presets/", {"folder", "inode-directory"}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::iconNamesForFile(c.path), c.names) << c.path;
}

TEST(FileIcons, TheThemesIconForTheTypeElseOurOwnPage) {
  TempDir dir;
  const std::string data = dir.path("share"), home = dir.path("home");
  Env xdgDirs("XDG_DATA_DIRS", data);
  Env xdgHome("XDG_DATA_HOME", home);
  namespace fs = std::filesystem;
  // The generic audio icon in the fallback theme, the wave file's own one
  // in another; a text icon only at a size far from the one asked for.
  fs::create_directories(data + "/icons/hicolor/32x32/mimetypes");
  fs::create_directories(data + "/icons/Adwaita/48x48/mimetypes");
  fs::create_directories(data + "/icons/hicolor/16x16/mimetypes");
  ASSERT_TRUE(Plain(32, 0xFF102030u).savePNG(data + "/icons/hicolor/32x32/mimetypes/audio-x-generic.png"));
  ASSERT_TRUE(Plain(48, 0xFF405060u).savePNG(data + "/icons/Adwaita/48x48/mimetypes/audio-x-wav.png"));
  ASSERT_TRUE(Plain(16, 0xFF708090u).savePNG(data + "/icons/hicolor/16x16/mimetypes/text-x-generic.png"));
  // A broken file is passed over.
  writeText(data + "/icons/hicolor/32x32/mimetypes/audio-flac.png", "not a picture");

  EXPECT_TRUE(Same(plat::systemIconForFiles({"/a/take.wav", "/a/b.txt"}), Plain(48, 0xFF405060u)));
  EXPECT_TRUE(Same(plat::systemIconForFiles({"/a/mix.flac"}), Plain(32, 0xFF102030u)));
  EXPECT_TRUE(Same(plat::systemIconForFiles({"/a/notes.txt"}), plat::drawnFileIcon(32)));
  EXPECT_TRUE(Same(plat::systemIconForFiles({}), plat::drawnFileIcon(32)));
  // The user's own folder comes first.
  fs::create_directories(home + "/icons/hicolor/32x32/mimetypes");
  ASSERT_TRUE(Plain(32, 0xFFA0B0C0u).savePNG(home + "/icons/hicolor/32x32/mimetypes/audio-x-generic.png"));
  EXPECT_TRUE(Same(plat::systemIconForFiles({"/a/mix.flac"}), Plain(32, 0xFFA0B0C0u)));
}

TEST(FileIcons, TheDrawnPageIsAPageWithAFoldedCorner) {
  plat::Bitmap b = plat::drawnFileIcon(32);
  ASSERT_EQ(b.width(), 32);
  ASSERT_EQ(b.height(), 32);
  EXPECT_EQ(b.row(16)[8] >> 24, 0xFFu);   // paper
  EXPECT_EQ(b.row(0)[0] >> 24, 0u);       // clear around it
  EXPECT_EQ(b.row(3)[26] >> 24, 0u);      // the corner folded away
  EXPECT_EQ(plat::drawnFileIcon(1000).width(), 256);
}

}  // namespace
