/*
 * Drives one effect instance through set-up, catch-up, rendering and restart, and reports each
 * refusal as an EffectAnswer. The parameter values are kept outside the instance, so a replacement
 * gets them again. The position tells how far the in-order pass has come, and the fresh flag tells
 * whether a restart needs the effect at all. SetUp must succeed before CatchUpTo or Render, which
 * use the instance unchecked.
 */
#include "bridge/effect_driver.h"

#include "bridge/catch_up_policy.h"

namespace spumora::bridge {

std::string AnswerText(std::string_view command, PF_Err result, std::string_view message) {
  std::string text = "the effect answered ";
  text.append(command).append(" with error ").append(std::to_string(result));
  if (!message.empty()) text.append(": ").append(message);
  return text;
}

std::string AnswerText(const EffectAnswer& answer) {
  return AnswerText(answer.command, answer.result, answer.message);
}

namespace {

// Indices past the registered controls are the look controls, in the look suite's order.
void ApplyParam(minihost::Instance& instance, int32_t index, const minihost::ParamValue& value) {
  // With 10 registered controls, index 10 is the last of them and index 11 is look 0.
  const auto registered = int32_t(instance.registered().size());
  if (index > registered) {
    instance.SetLook(index - registered - 1, value);
  } else {
    instance.SetParam(index, value);
  }
}

}  // namespace

EffectDriver::EffectDriver(minihost::Host& host) : host_(host) {}

EffectDriver::~EffectDriver() = default;

EffectAnswer EffectDriver::SetUp() {
  if (instance_) return {};
  auto instance = std::make_unique<minihost::Instance>(host_);
  if (instance->params_setup_result() != PF_Err_NONE)
    return {instance->params_setup_result(), "parameter set-up", {}};
  if (instance->sequence_setup_result() != PF_Err_NONE)
    return {instance->sequence_setup_result(), "sequence set-up", {}};
  // The instance is stored only after the values are applied, so an index that raises here leaves
  // the driver without one.
  for (const auto& [index, value] : params_) ApplyParam(*instance, index, value);
  instance_ = std::move(instance);
  position_ = PassPosition{};
  fresh_ = true;
  return {};
}

void EffectDriver::SetParam(int32_t index, minihost::ParamValue value) {
  // Applied before it is stored: the move below empties the value, and an index the instance
  // rejects by raising is not remembered.
  if (instance_) ApplyParam(*instance_, index, value);
  params_.insert_or_assign(index, std::move(value));
}

EffectAnswer EffectDriver::Restart(uint64_t generation) {
  generation_ = generation;
  position_ = PassPosition{};
  if (!instance_) return SetUp();
  // Nothing has been summed since set-up, so resetting the position is enough.
  if (fresh_) return {};
  const PF_Err result = instance_->SequenceResetup();
  if (result != PF_Err_NONE) {
    instance_.reset();
    return {result, "sequence re-set-up", {}};
  }
  fresh_ = true;
  return {};
}

EffectAnswer EffectDriver::CatchUpTo(int32_t frame, const minihost::RenderSettings& settings,
                                     bool integrated_controls_vary, const KeepGoing& keep_going) {
  // With constant controls at frame 100, standing at 90 leaves 10 frames, and 10 x 8 = 80 is
  // within 100, so catch-up runs; standing at 80 gives 160 and it does not.
  if (!ShouldCatchUp(CatchUpFrames(position_, frame), frame, integrated_controls_vary)) return {};
  if (catch_up_layer_.empty() || catch_up_layer_.depth() != settings.depth)
    catch_up_layer_ = CatchUpLayer(settings.depth);
  // Cleared before the call because a catch-up that stops or fails may have rendered frames, and
  // Restart must then re-set up the sequence.
  fresh_ = false;
  const CatchUpOutcome outcome = CatchUp(*instance_, catch_up_layer_, settings, settings.time_step,
                                         position_, frame, keep_going);
  if (outcome.ok()) return {};
  // CatchUp re-sets up an instance standing past the frame; its failure is that command's.
  const std::string command = outcome.result != PF_Err_NONE && outcome.frame == frame
                                  ? "sequence re-set-up"
                                  : "frame " + std::to_string(outcome.frame);
  // A stop carries no error code, so callers tell it from a failure by the last field.
  return {outcome.result, command + " (catch-up on the way to frame " + std::to_string(frame) + ")",
          outcome.message, outcome.stopped};
}

EffectAnswer EffectDriver::Render(int32_t frame, const minihost::World& layer,
                                  const minihost::RenderSettings& settings,
                                  minihost::RenderOutput& out) {
  // Cleared even if the render fails, so that the following Restart does not skip the re-set-up.
  fresh_ = false;
  instance_->Render(layer, settings, out);
  // Returning here leaves the position unmoved, so a failed frame does not count as passed.
  if (out.result != PF_Err_NONE) return {out.result, "frame " + std::to_string(frame), out.message};
  FrameRendered(position_, frame);
  return {};
}

}  // namespace spumora::bridge
