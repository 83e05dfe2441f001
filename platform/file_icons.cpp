/*
 * Finds a picture for a dragged file. iconNamesForFile turns a path into theme icon names, most
 * specific first. systemIconForFiles probes the freedesktop theme folders that iconBases lists for
 * a PNG of each name, size, theme and context in turn. drawnFileIcon paints a page when no file
 * loads. Only the first path is ever looked at, and the result always has pixels.
 */
#include "file_icons.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "image_file.h"

namespace plat {

namespace {

// Each byte goes through unsigned char, so bytes past 0x7F reach tolower as valid values; only
// ASCII letters change.
std::string lower(std::string s) {
  for (char& c : s) c = char(tolower((unsigned char)c));
  return s;
}

bool isFolder(const std::string& path) {
  // A trailing '/' counts as a folder without asking the file system, so such a path need not
  // exist.
  if (!path.empty() && path.back() == '/') return true;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Media types of the extensions this program's users drag about.
struct TypeOfExtension {
  const char* ext;
  const char* icon;    // the type's own icon name
  const char* family;  // its generic icon
};
// Matched against the lowered extension, so "PNG" and "png" both hit.
const TypeOfExtension kTypes[] = {
    {"wav", "audio-x-wav", "audio-x-generic"},     {"aif", "audio-x-aiff", "audio-x-generic"},
    {"aiff", "audio-x-aiff", "audio-x-generic"},   {"flac", "audio-flac", "audio-x-generic"},
    {"mp3", "audio-mpeg", "audio-x-generic"},      {"ogg", "audio-x-vorbis+ogg", "audio-x-generic"},
    {"mid", "audio-midi", "audio-x-generic"},      {"png", "image-png", "image-x-generic"},
    {"jpg", "image-jpeg", "image-x-generic"},      {"txt", "text-plain", "text-x-generic"},
    {"ini", "text-x-generic", "text-x-generic"},   {"xml", "text-xml", "text-x-generic"},
    {"zip", "application-zip", "package-x-generic"},
};

// Where themes live, in the order the freedesktop base directories give.
std::vector<std::string> iconBases() {
  std::vector<std::string> out;
  const char* home = getenv("XDG_DATA_HOME");
  if (home && *home) {
    out.push_back(std::string(home) + "/icons");
  } else if (const char* h = getenv("HOME")) {
    out.push_back(std::string(h) + "/.local/share/icons");
  }
  const char* dirs = getenv("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS falls back to the standard pair.
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    // Empty entries add nothing: "a::b" gives "a/icons" and "b/icons", and a trailing ':' gives no
    // extra folder.
    if (end > pos) out.push_back(list.substr(pos, end - pos) + "/icons");
    // After the last entry, end is list.size(), so pos becomes size + 1 and the loop stops.
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> iconNamesForFile(const std::string& path) {
  if (isFolder(path)) return {"folder", "inode-directory"};
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  // A name without a dot matches no entry and gets only the generic names; "archive.tar.ZIP" gives
  // "zip".
  std::string ext = dot == std::string::npos ? "" : lower(name.substr(dot + 1));
  std::vector<std::string> out;
  for (const TypeOfExtension& t : kTypes)
    if (ext == t.ext) {
      out.push_back(t.icon);
      out.push_back(t.family);
    }
  out.push_back("text-x-generic");
  out.push_back("application-x-generic");
  // unique drops only neighbouring repeats, which is enough here: "txt" gives text-plain,
  // text-x-generic, application-x-generic.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Bitmap systemIconForFiles(const std::vector<std::string>& paths, int size) {
  if (!paths.empty()) {
    // Themes most desktops install, then the fallback theme every desktop
    // has; the size asked for first, then the nearest ones.
    static const char* const kThemes[] = {"Adwaita", "breeze", "gnome", "Tango", "hicolor"};
    const int sizes[] = {size, 32, 48, 24, 64};
    static const char* const kContexts[] = {"mimetypes", "places"};
    const std::vector<std::string> bases = iconBases();
    // Name is the outermost loop, so a specific name at any listed size wins over a generic one at
    // the size asked for.
    for (const std::string& name : iconNamesForFile(paths[0]))
      for (int s : sizes)
        for (const char* theme : kThemes)
          for (const std::string& base : bases)
            for (const char* context : kContexts) {
              std::string file = base + "/" + theme + "/" + std::to_string(s) + "x" + std::to_string(s) + "/" +
                                 context + "/" + name + ".png";
              Bitmap b;
              // Files that fail to load, are empty or exceed 256 pixels on a side are passed over
              // and the search goes on.
              if (loadImageFile(file, &b) && b.width() > 0 && b.height() > 0 && b.width() <= 256 &&
                  b.height() <= 256)
                return b;
            }
  }
  return drawnFileIcon(size);
}

Bitmap drawnFileIcon(int size) {
  // Clamped to 8..256, so a size of 0 or 1000 still gives a usable square.
  size = std::max(8, std::min(size, 256));
  Bitmap b(size, size, 0);
  // For size 32: left 5, right 27, top 2, bottom 30, fold 8.
  const int left = size / 6, right = size - size / 6, top = size / 12, bottom = size - size / 12;
  const int fold = size / 4;
  const uint32_t paper = 0xFFFFFFFFu, edge = 0xFF6E6E6Eu, shade = 0xFFD6D6D6u, line = 0xFFB0B0B0u;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      // The top right corner is folded down.
      const bool cut = x >= right - fold && y < top + (x - (right - fold));
      // Pixels above the diagonal from (right-fold, top) stay as the bitmap was made; for size 32
      // at x = 26, rows 2 to 8 are left out.
      if (cut) continue;
      // The diagonal itself is drawn as edge, so the folded corner has an outline.
      const bool border = x == left || x == right - 1 || y == top || y == bottom - 1 ||
                          (x >= right - fold && y == top + (x - (right - fold)));
      b.row(y)[x] = border ? edge : paper;
    }
  // The fold itself, and a few lines of text.
  for (int y = top; y < top + fold; ++y)
    for (int x = right - fold; x < right; ++x)
      if (y >= top + (x - (right - fold)) && (x == right - fold || y == top + fold - 1)) b.row(y)[x] = edge;
      else if (y > top + (x - (right - fold)) && y < top + fold - 1 && x > right - fold) b.row(y)[x] = shade;
  // Text lines start three pixels below the fold and are max(2, size/10) apart; for size 32 they
  // are rows 13, 16, 19, 22 and 25.
  for (int y = top + fold + 3; y < bottom - 3; y += std::max(2, size / 10))
    for (int x = left + 3; x < right - 3; ++x) b.row(y)[x] = line;
  return b;
}

}  // namespace plat
