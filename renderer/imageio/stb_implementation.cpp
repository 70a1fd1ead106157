// stb's PNG decoder and encoder, compiled once for the build that has no libpng. Their sources
// are not ours to change, so this file alone is compiled without warnings (see CMakeLists.txt).
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
