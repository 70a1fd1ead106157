// A contact sheet: images shrunk to thumbnails and laid out in rows, for a quick look at a
// rendered sequence. Written by the program itself so that it needs no other tool.
#pragma once

#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "minihost/world.h"
#include "renderer/exit_status.h"

struct ContactSheetLayout {
  int columns = 8;
  int thumb_width = 240;  // thumbnails are shrunk by the smallest whole factor that fits this
  int gap = 4;
};

// The image at 8 bits over the sheet's dark grey, shrunk by box averaging.
minihost::World Thumbnail(const imageio::Image& image, const ContactSheetLayout& layout);

// 8-bit, opaque: the thumbnails in reading order. Thumbnails of different sizes get cells of the
// largest one's size.
imageio::Image LayOutThumbnails(const std::vector<minihost::World>& thumbs,
                                const ContactSheetLayout& layout);

// Reads the images and writes the sheet. Throws RenderFailure (3 for an image that cannot be read,
// 4 for a sheet that cannot be written, 2 for no images).
void WriteContactSheet(const std::string& sheet, const std::vector<std::string>& images,
                       const ContactSheetLayout& layout);
