// The effect's output world byte for byte, as a file: a one-line text header
// "spumora-raw DEPTH WIDTH HEIGHT ORIGIN_X ORIGIN_Y" and then the pixel rows without padding.
// Two platforms that render the same frame write the same file, which no image format promises.
#pragma once

#include <filesystem>

#include "minihost/world.h"

// Throws imageio::ImageWriteError naming the path; written atomically like the images.
void WriteRawWorld(const std::filesystem::path& path, const minihost::World& world);
