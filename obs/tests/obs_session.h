// Shared by the filter's test and benchmark inside libobs: libobs started headless on the X
// display (Xvfb) with a small canvas, only the image source's module and ours loaded, and the
// pictures the image source shows, as PNG files.
#pragma once

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace obs_test {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Ramps and a checker; alpha falls off along the right half when `translucent`.
inline Image Pattern(uint32_t width, uint32_t height, bool translucent) {
  Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / (width - 1));
      p[1] = uint8_t(y * 255 / (height - 1));
      p[2] = ((x / 6 + y / 6) % 2) ? 210 : 40;
      p[3] = translucent && x >= width / 2 ? uint8_t(255 - (x - width / 2) * 255 / width) : 255;
    }
  }
  return image;
}

inline bool WritePng(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

inline bool ReadPng(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

// `module`: our spumora.so, `data`: its data folder (holding locale/).
inline bool StartObs(const std::string& module, const std::string& data, uint32_t width,
                     uint32_t height, uint32_t fps) {
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display (run under xvfb-run)\n");
    return false;
  }
  obs_set_nix_platform_display(display);
  if (!obs_startup("en-US", nullptr, nullptr)) return false;
  obs_video_info video{};
  video.graphics_module = "libobs-opengl";
  video.fps_num = fps;
  video.fps_den = 1;
  video.base_width = video.output_width = width;
  video.base_height = video.output_height = height;
  video.output_format = VIDEO_FORMAT_RGBA;
  video.gpu_conversion = true;
  video.colorspace = VIDEO_CS_709;
  video.range = VIDEO_RANGE_FULL;
  video.scale_type = OBS_SCALE_BILINEAR;
  if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
    std::fprintf(stderr, "obs_reset_video failed\n");
    return false;
  }
  const std::pair<std::string, std::string> modules[] = {
      {"/usr/lib/x86_64-linux-gnu/obs-plugins/image-source.so",
       "/usr/share/obs/obs-plugins/image-source"},
      {module, data}};
  for (const auto& [binary, data_dir] : modules) {
    obs_module_t* opened = nullptr;
    if (obs_open_module(&opened, binary.c_str(), data_dir.c_str()) != MODULE_SUCCESS ||
        !obs_init_module(opened)) {
      std::fprintf(stderr, "cannot load %s\n", binary.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace obs_test
