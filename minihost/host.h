// The stand-in host: global set-up of a module, effect instances with their parameters and
// sequence data, and the render commands driven as a host drives them. Every callback and suite
// call is counted, can be made to fail (faults.h), and what the effect borrows (suites, handles,
// parameter check-outs) is tracked so a test can demand that everything was given back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/pf_interface.h"
#include "minihost/faults.h"
#include "minihost/module.h"
#include "minihost/world.h"

namespace minihost {

struct GlobalSetupResult {
  PF_Err result = 0;
  uint32_t my_version = 0;
  int32_t out_flags = 0;
  int32_t out_flags2 = 0;
  bool flags_match_pipl = false;  // the resource's flag words equal what global set-up returned
};

class Host {
 public:
  explicit Host(const EffectModule& module);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const EffectModule& module() const { return module_; }

  // Global set-up, once per module (later calls return the first result).
  const GlobalSetupResult& GlobalSetup();
  // The about text with carriage returns as sent; `host_message` is what return_msg holds first.
  std::string About(PF_Err* result = nullptr, const std::string& host_message = "");

  // Sends one command with records prepared by the caller; the host's callbacks, suites and
  // effect reference are filled into in_data here. For tests of the raw protocol: the call
  // belongs to no instance and no render. Controls registered during it are checked and
  // forgotten when it returns; the smart-render checkouts refuse (516) and record misuse.
  PF_Err Send(PF_Cmd command, PF_InData& in_data, PF_OutData& out_data,
              PF_ParamDef* params[] = nullptr, PF_EffectWorld* output = nullptr,
              void* extra = nullptr);

  // Raises std::invalid_argument for a call that cannot fail (see CanFail).
  void AddFault(const FaultPlan& fault);
  void ClearFaults();
  CallCounts Counts() const;
  void ResetCounts();

  // What the effect still holds: acquired suites not released, live handles other than the
  // instances' sequence data (which the host holds), parameter check-outs not checked in. Empty
  // when everything was given back; otherwise one line each.
  std::vector<std::string> Outstanding() const;
  int64_t live_handles() const;  // every live handle, sequence data included
  // Misuse seen so far (double dispose, release of a suite never acquired, check-in of a
  // parameter never checked out, a bad effect reference, ...), one line each.
  std::vector<std::string> Misuse() const;

  struct State;  // shared with the callbacks
  State& state() { return *state_; }

 private:
  const EffectModule& module_;
  std::unique_ptr<State> state_;
};

// A control's value over time: one key is a constant; several are keyframes at layer frames, in
// increasing frame order (Instance::SetParam sorts them), linear between them and held before
// the first and after the last. Slider values are in the control's units (the host passes
// round(value x 65536)); pop-up values are choice numbers (the host passes round(value)).
struct ParamValue {
  struct Key {
    double frame;
    double value;
  };
  std::vector<Key> keys;
  // When set, the value at any frame comes from here instead (a host's own animation curve,
  // read at the frame's time); called from rendering threads, it must not throw.
  std::function<double(double frame)> sampler = {};

  static ParamValue Constant(double value) { return ParamValue{{{0.0, value}}}; }
  double At(double frame) const;
};

struct RenderSettings {
  int32_t current_time = 0;
  int32_t time_step = 1;
  int32_t local_time_step = 1;
  uint32_t time_scale = 25;
  PF_Fixed shutter_angle = 0;
  bool high_quality = true;
  PF_RationalScale downsample_x{1, 1};
  PF_RationalScale downsample_y{1, 1};
  PF_RationalScale pixel_aspect_ratio{1, 1};
  Depth depth = Depth::k8;
  bool legacy = false;             // the plain render command instead of the smart pair
  std::optional<PF_Rect> request;  // output pixels; default: the whole input world
  bool offer_world_suite = true;
  // Our own look suite, with the instance's look controls (Instance::SetLook); off, the host
  // offers only what the real host does.
  bool offer_look_suite = true;
  // Our own run sampling suite (a liquid run's points in one call); off, the effect samples one
  // point a call, as with the real host, and renders the same bytes.
  bool offer_run_sampling_suite = true;
  // Our own drawn extent suite (where the effect draws after its clear), which the copies out of
  // the output world use to write the rest as zeros unread; off, they read the whole world, as
  // with the real host, and give the same bytes.
  bool offer_drawn_extent_suite = true;
  // Called for every progress report, on the rendering thread; a non-zero answer asks the
  // effect to stop.
  std::function<PF_Err(int32_t count, int32_t total)> on_progress;
  // Called before every parameter check-out while rendering, on the rendering thread; a non-zero
  // answer refuses the check-out, which ends the render with it. The effect integrates its
  // speeds from time 0 reading two controls a frame and reports no progress meanwhile, so this
  // is how a host's abort reaches a frame far from 0.
  std::function<PF_Err()> on_read;
};

struct RenderOutput {
  PF_Err result = 0;
  std::string message;  // return_msg after the call
  int32_t out_flags = 0;
  World world;            // reused by the next render when its size, origin and depth fit
  PF_Rect result_rect{};  // smart path: what pre-render reported
  PF_Rect max_result_rect{};
  std::vector<std::pair<int32_t, int32_t>> progress_calls;
  // Sampling-suite calls the render made: one per output pixel a bubble's disc covers (a run of
  // points counts each). Of them, the run sampling suite's calls.
  uint64_t sample_calls = 0;
  uint64_t sample_runs = 0;
};

struct RenderJob;

class Instance {
 public:
  // Runs global set-up if the host has not yet, then parameter set-up and sequence set-up
  // (both, whatever the first answers). The host must outlive its instances.
  explicit Instance(Host& host);
  ~Instance();  // sequence set-down
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  PF_Err params_setup_result() const;
  PF_Err sequence_setup_result() const;
  PF_Err SequenceResetup();
  PF_Err SequenceSetdown();
  PF_Handle sequence_data() const;

  // The definitions as the effect registered them, index 1 onwards (index 0 is the layer).
  const std::vector<PF_ParamDef>& registered() const;
  int32_t num_params() const;
  // Raises std::out_of_range for an index that was not registered. Not while rendering.
  void SetParam(int32_t index, ParamValue value);
  // One of the look controls the host lends through its look suite (look_suite.h numbers them).
  // Raises std::out_of_range for a control outside them. Not while rendering.
  void SetLook(int32_t control, ParamValue value);

  // Renders one frame of `input` (the layer at render resolution, at settings.depth; raises
  // std::invalid_argument otherwise) into out.world. Safe to call from several threads at once
  // for the same instance, each with its own RenderOutput.
  void Render(const World& input, const RenderSettings& settings, RenderOutput& out);

 private:
  struct State;
  PF_Err SequenceCommand(PF_Cmd command);
  void RenderSmart(RenderJob& job, const RenderSettings& settings, PF_Handle sequence_data,
                   RenderOutput& out);
  void RenderPlain(RenderJob& job, const RenderSettings& settings, PF_Handle sequence_data,
                   RenderOutput& out);
  Host& host_;
  std::unique_ptr<State> state_;
};

// The layer box-averaged to ceil(size / factor) pixels on each axis, as a host prepares the input
// at a downsampled resolution: each output pixel is the straight mean of the layer pixels in its
// box (fewer at the right and bottom edges), rounded to nearest at the integer depths. The
// origin is divided by the factor, rounding down. Raises std::invalid_argument for a factor < 1.
World Downsample(const World& layer, int32_t factor_x, int32_t factor_y);

}  // namespace minihost
