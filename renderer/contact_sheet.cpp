/*
 * Shrinks images to thumbnails and pastes them into one grid, written as a PNG. WriteContactSheet
 * checks its arguments first, then reads the images one by one, keeping only each thumbnail, and
 * lays them out once all are there. Read and write errors of imageio leave as RenderFailure with
 * the matching exit status.
 */
#include "renderer/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "imageio/composite_background.h"
#include "imageio/image_world.h"
#include "imageio/utf8_path.h"
#include "minihost/host.h"
#include "renderer/interrupt.h"
#include "renderer/output_guard.h"

namespace {

constexpr imageio::Rgb8 kSheetGrey{32, 32, 36};

// Copies row by row, as the two worlds differ in width. Both must be 8-bit and the thumbnail must
// fit at that position; nothing is clipped.
void Paste(const minihost::World& thumb, minihost::World& sheet, int32_t left, int32_t top) {
  for (int32_t y = 0; y < thumb.height(); ++y) {
    std::memcpy(&sheet.at<PF_Pixel>(left, top + y), thumb.row<PF_Pixel>(y),
                size_t(thumb.width()) * sizeof(PF_Pixel));
  }
}

void StopIfInterrupted() {
  if (InterruptRequested())
    throw RenderFailure(InterruptStatus(), InterruptName() + "; the contact sheet was not written");
}

}  // namespace

minihost::World Thumbnail(const imageio::Image& image, const ContactSheetLayout& layout) {
  // Width divided by thumb_width, rounded up: 1920 over 240 gives 8, and 1921 gives 9. The floor
  // of 1 keeps small images at their size. Height sets no limit.
  const int32_t factor =
      std::max<int32_t>(1, (image.width + layout.thumb_width - 1) / layout.thumb_width);
  minihost::World thumb =
      minihost::Downsample(imageio::ImageToWorld(image, minihost::Depth::k8), factor, factor);
  imageio::CompositeOverColour(thumb, kSheetGrey);
  return thumb;
}

imageio::Image LayOutThumbnails(const std::vector<minihost::World>& thumbs,
                                const ContactSheetLayout& layout) {
  int32_t cell_width = 1, cell_height = 1;
  for (const minihost::World& thumb : thumbs) {
    cell_width = std::max(cell_width, thumb.width());
    cell_height = std::max(cell_height, thumb.height());
  }
  // No more columns than thumbnails, so three images with 8 columns make a sheet three wide. The
  // minimum of 1 keeps the division below valid for an empty list.
  const int32_t columns = std::max(1, std::min<int32_t>(layout.columns, int32_t(thumbs.size())));
  // Rounded up so that a part-filled last row counts: 10 thumbnails in 4 columns take 3 rows.
  const int32_t rows = std::max<int32_t>(1, (int32_t(thumbs.size()) + columns - 1) / columns);
  minihost::World sheet(minihost::Depth::k8, columns * (cell_width + layout.gap) + layout.gap,
                        rows * (cell_height + layout.gap) + layout.gap);
  imageio::CompositeOverColour(sheet, kSheetGrey);
  for (size_t i = 0; i < thumbs.size(); ++i) {
    const int32_t column = int32_t(i) % columns, row = int32_t(i) / columns;
    Paste(thumbs[i], sheet, layout.gap + column * (cell_width + layout.gap),
          layout.gap + row * (cell_height + layout.gap));
  }
  return imageio::WorldToImage(sheet, imageio::SampleType::kU8);
}

void WriteContactSheet(const std::string& sheet, const std::vector<std::string>& images,
                       const ContactSheetLayout& layout) {
  if (images.empty())
    throw RenderFailure(kExitUsage, "--contact-sheet: '" + sheet + "' needs images to show");
  const std::optional<imageio::ImageFormat> format =
      imageio::FormatOfPath(imageio::PathFromUtf8(sheet));
  if (format != imageio::ImageFormat::kPng) {
    throw RenderFailure(kExitUsage, "--contact-sheet: '" + sheet + "' is not a .png file");
  }
  CheckSheetSparesImages(sheet, images);
  std::vector<minihost::World> thumbs;
  for (const std::string& path : images) {
    // Checked before each image and once more before writing, so an interrupt seen here leaves no
    // sheet begun.
    StopIfInterrupted();
    try {
      thumbs.push_back(Thumbnail(imageio::ReadImage(imageio::PathFromUtf8(path)), layout));
    } catch (const imageio::ImageReadError& error) {
      throw RenderFailure(kExitInputUnreadable, error.what());
    }
  }
  StopIfInterrupted();
  try {
    imageio::WriteImage(imageio::PathFromUtf8(sheet), LayOutThumbnails(thumbs, layout));
  } catch (const imageio::ImageWriteError& error) {
    throw RenderFailure(kExitOutputUnwritable, error.what());
  }
}
