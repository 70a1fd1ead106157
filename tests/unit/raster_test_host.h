// Test support for the rasteriser: a basic suite that hands out the stand-in host's sampling
// suites (or, at float, a probe that records every sampling call), counts acquires and releases
// and can refuse a suite; plus frame geometries and pixel helpers.
#pragma once

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/render_context.h"
#include "minihost/sampling/sampling.h"
#include "minihost/world.h"
#include "raster/draw_bubble.h"
#include "raster/frame_geometry.h"

namespace spumora::raster_test {

template <class Pixel>
auto Argb(const Pixel& p) {
  return std::array{p.alpha, p.red, p.green, p.blue};
}

inline FrameGeometry Geometry(double lx, double ly) {
  const double sx = 1 / lx;
  const double sy = 1 / ly;
  return FrameGeometry{(lx + ly) / 2, lx, ly, sx, sy, sx * 65536, sy * 65536};
}

inline FrameGeometry FullResolution() { return Geometry(1, 1); }

struct SamplingCall {
  bool area;
  PF_Fixed x;
  PF_Fixed y;
  PF_SampPB params;
};

// The basic suite carries no context of its own, so one SuiteHost is current at a time.
class SuiteHost {
 public:
  SuiteHost() {
    current_ = this;
    in_.pica_basicP = &basic_;
    in_.effect_ref = &effect_state_;
  }
  ~SuiteHost() { current_ = nullptr; }
  SuiteHost(const SuiteHost&) = delete;
  SuiteHost& operator=(const SuiteHost&) = delete;

  RenderContext Context(PF_EffectWorld& output) { return RenderContext(in_, out_, &output); }

  void Refuse(const std::string& name) { refused_ = name; }
  // The float suite becomes a probe: it records each call and answers opaque white with the
  // call's number plus one in red, so the output shows which call drew which pixel.
  void UseFloatProbe() { probe_ = true; }

  int acquired(const std::string& name) const { return Count(acquired_, name); }
  int released(const std::string& name) const { return Count(released_, name); }
  bool AllReleased() const { return acquired_ == released_; }

  const std::vector<SamplingCall>& calls() const { return calls_; }
  // The probe call that drew output pixel (x, y), if any.
  std::optional<SamplingCall> CallAt(const minihost::World& output, int32_t x, int32_t y) const {
    const float index = output.at<PF_PixelFloat>(x, y).red;
    if (index < 1) return std::nullopt;
    return calls_.at(size_t(index) - 1);
  }

 private:
  static int Count(const std::map<std::string, int>& counts, const std::string& name) {
    const auto found = counts.find(name);
    return found == counts.end() ? 0 : found->second;
  }

  static int32_t Acquire(const char* name, int32_t version, const void** suite) {
    SuiteHost& host = *current_;
    *suite = nullptr;
    if (version != PF_SAMPLING_SUITE_VERSION || host.refused_ == name)
      return PF_Err_BAD_CALLBACK_PARAM;
    if (std::strcmp(name, PF_SAMPLING8_SUITE_NAME) == 0) *suite = &minihost::Sampling8Suite();
    if (std::strcmp(name, PF_SAMPLING16_SUITE_NAME) == 0) *suite = &minihost::Sampling16Suite();
    if (std::strcmp(name, PF_SAMPLINGFLOAT_SUITE_NAME) == 0) {
      *suite = host.probe_ ? static_cast<const void*>(&kProbe) : &minihost::SamplingFloatSuite();
    }
    if (!*suite) return PF_Err_BAD_CALLBACK_PARAM;
    ++host.acquired_[name];
    return PF_Err_NONE;
  }

  static int32_t Release(const char* name, int32_t) {
    ++current_->released_[name];
    return PF_Err_NONE;
  }

  static PF_Err Probe(bool area, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                      PF_PixelFloat* pixel) {
    std::vector<SamplingCall>& calls = current_->calls_;
    calls.push_back(SamplingCall{area, x, y, *params});
    *pixel = PF_PixelFloat{1.0f, float(calls.size()), 1.0f, 1.0f};
    return PF_Err_NONE;
  }
  static PF_Err ProbeSubpixel(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                              PF_PixelFloat* pixel) {
    return Probe(false, x, y, params, pixel);
  }
  static PF_Err ProbeArea(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                          PF_PixelFloat* pixel) {
    return Probe(true, x, y, params, pixel);
  }

  static inline SuiteHost* current_ = nullptr;
  static inline const PF_SamplingFloatSuite1 kProbe{ProbeSubpixel, ProbeArea};

  SPBasicSuite basic_{Acquire, Release};
  int effect_state_ = 0;
  PF_InData in_{};
  PF_OutData out_{};
  std::string refused_;
  bool probe_ = false;
  std::map<std::string, int> acquired_;
  std::map<std::string, int> released_;
  std::vector<SamplingCall> calls_;
};

template <class Pixel>
void FillWorld(minihost::World& world, const Pixel& colour) {
  for (int32_t y = 0; y < world.height(); ++y) {
    for (int32_t x = 0; x < world.width(); ++x) world.at<Pixel>(x, y) = colour;
  }
  world.MarkPixelsChanged();
}

}  // namespace spumora::raster_test

namespace spumora::raster_test {

template <class Pixel>
constexpr minihost::Depth kDepthOf = sizeof(Pixel) == sizeof(PF_Pixel)     ? minihost::Depth::k8
                                     : sizeof(Pixel) == sizeof(PF_Pixel16) ? minihost::Depth::k16
                                                                           : minihost::Depth::k32;

struct Bubble {
  double r;
  double xc;
  double yc;
  bool liquid = true;
  ShadingType shading = kShadingNone;
  double m = 1.0;

  BubbleLook look() const {
    return BubbleLook{liquid ? kReflectionLiquid : kReflectionMetal, shading};
  }
  BubbleCopy copy() const { return BubbleCopy{r, xc, yc, m}; }
};

// One render call's worth of drawing: a fresh RenderContext, so its suites are released on return.
template <class Pixel>
void Draw(SuiteHost& host, const FrameGeometry& geometry, const Bubble& b,
          const minihost::World& input, minihost::World& output) {
  RenderContext context = host.Context(output.pf());
  BubbleCanvas canvas{context.suites, context.in_data.effect_ref, input.pf(), output.pf()};
  DrawBubble<Pixel>(canvas, geometry, b.look(), b.copy());
}

}  // namespace spumora::raster_test
