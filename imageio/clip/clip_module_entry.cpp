// What spumora-clips.so exports: its reader, writer and encodings, behind one table.
#include "imageio/clip/clip_module.h"

extern "C" __attribute__((visibility("default"))) const imageio::clip_detail::ClipModule*
SpumoraClipModule() {
  using namespace imageio::clip_detail;
  static const ClipModule kModule{kClipModuleInterface, SPUMORA_VERSION, OpenFfmpegReader,
                                  OpenFfmpegWriter, FfmpegEncodingFor};
  return &kModule;
}
