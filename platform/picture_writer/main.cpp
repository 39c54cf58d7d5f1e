// Writes the bitmaps the link settings name into the folder given: the
// build puts them into the program folder.
#include <cstdio>

#include "platform/pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int failed = 0;
  for (const std::string& name : lmx::pictures::bitmaps())
    if (!lmx::pictures::write(argv[1], name)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[1], name.c_str());
      ++failed;
    }
  return failed ? 1 : 0;
}
