// stb's PNG decoder, compiled once for the build that has no libpng. Its sources
// are not ours to change, so this file alone is compiled without warnings (see CMakeLists.txt).
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
