// Writes the program's manual page from the description its --help prints.
//   harshbloom_manpage <output file> <date>

#include <stdio.h>

#include "app_usage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <output file> <date>\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[1], "w");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  const std::string page = AppUsage::ManPage(argv[2]);
  const bool written = fwrite(page.data(), 1, page.size(), f) == page.size();
  if (fclose(f) != 0 || !written) {
    fprintf(stderr, "%s: could not be written\n", argv[1]);
    remove(argv[1]);
    return 1;
  }
  return 0;
}
