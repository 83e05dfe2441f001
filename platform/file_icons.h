#pragma once

// The desktop's picture of a file: the icon the installed freedesktop icon
// theme has for the file's type (found under $XDG_DATA_HOME/icons and each
// $XDG_DATA_DIRS/icons), else one of our own drawing. Used as the image of
// a drag of files that comes without one.

#include <string>
#include <vector>

#include "bitmap.h"

namespace plat {

// Icon names of the theme for a path, most specific first (the path need
// not exist; a path ending in '/' or naming a folder is a folder).
std::vector<std::string> iconNamesForFile(const std::string& path);

// The theme's icon of the first file at about `size` pixels; our own page
// drawing when no theme has one. Never empty.
Bitmap systemIconForFiles(const std::vector<std::string>& paths, int size = 32);

// The drawn stand-in: a page with a folded corner, `size` pixels square.
Bitmap drawnFileIcon(int size = 32);

}  // namespace plat
