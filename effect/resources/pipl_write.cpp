// Build tool: writes the property-resource bytes to the file named on the command line.
#include <cstdio>

#include "resources/pipl.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pipl_write OUTPUT\n");
    return 2;
  }
  const std::vector<uint8_t> bytes = spumora::pipl::BuildPiplBytes();
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
