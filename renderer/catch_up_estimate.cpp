#include "renderer/catch_up_estimate.h"
#include "imageio/terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "renderer/exit_status.h"
#include "renderer/frame_loop.h"
#include "renderer/options/progress_display.h"
#include "renderer/options/progress_text.h"

namespace {

constexpr double kLongCatchUpSeconds = 60.0;
// Below this many frames catch-up takes seconds at most, even with thousands of bubbles.
constexpr int64_t kFramesWorthTiming = 10000;
constexpr int32_t kSampleFrames = 1024;

// Times the first frames of a catch-up with the plan's controls on an instance of its own.
double SecondsPerCatchUpFrame(minihost::Host& host, const RenderPlan& plan) {
  auto scratch = InstancesFor(host, plan, 1);
  const auto start = std::chrono::steady_clock::now();
  scratch[0]->CatchUpTo(kSampleFrames, plan.settings, /*integrated_controls_vary=*/true);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / std::max(scratch[0]->position().next_frame, 1);
}

// Threads take the frames in increasing order, so each instance passes through nearly every frame
// up to the last: those it renders itself, about an equal share, and catch-up for the rest.
int64_t LongestCatchUp(const RenderPlan& plan) {
  const int32_t last = *std::max_element(plan.frames.begin(), plan.frames.end());
  const int64_t rendered = std::count_if(plan.frames.begin(), plan.frames.end(),
                                         [](int32_t frame) { return frame >= 0; });
  return std::max<int64_t>(0, int64_t{last} + 1 - rendered / std::max(plan.threads, 1));
}

bool UserSaysYes() {
  std::cerr << "Go on? [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

}  // namespace

void ConfirmLongCatchUp(minihost::Host& host, const RenderPlan& plan) {
  if (plan.frames.empty() || !plan.integrated_controls_vary) return;
  const int64_t longest = LongestCatchUp(plan);
  if (longest < kFramesWorthTiming) return;
  const double seconds = double(longest) * SecondsPerCatchUpFrame(host, plan);
  if (seconds <= kLongCatchUpSeconds) return;

  const std::string estimate =
      "reaching these frames means rendering the " + std::to_string(longest) +
      " frames before them in order from frame 0 first, so that every frame comes out as in any "
      "other render of the shot: about " +
      render_options::FormatDuration(seconds) + " of catch-up on this machine";
  if (plan.assume_yes) {
    std::cerr << "spumora-render: " << estimate << "; going on (--yes)\n";
    return;
  }
  if (imageio::IsTerminal(stdin) && imageio::IsTerminal(stderr)) {
    std::cerr << "spumora-render: " << estimate << ".\n";
    if (UserSaysYes()) return;
    throw RenderFailure(kExitUsage, "stopped before rendering; nothing was written");
  }
  throw RenderFailure(kExitUsage, estimate + "; give --yes to go on without asking");
}
