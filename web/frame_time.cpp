// Times the effect through the playground's C API, the same source natively and in WebAssembly:
// consecutive frames of the card at its defaults, each reached from the frame before, as the page
// plays them. Prints the median and the range.
// Usage: spumora-frame-time [WIDTH HEIGHT [FRAMES]]   (the web build: node spumora-frame-time.js)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "web/playground_api.h"

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1280;
  const int height = argc > 2 ? std::atoi(argv[2]) : 720;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 25;
  SpumoraPlayground* playground = spumora_create();
  if (!playground) {
    std::fprintf(stderr, "spumora-frame-time: %s\n", spumora_startup_error());
    return 1;
  }
  if (frames < 1 || spumora_use_card(playground, width, height) != 0 ||
      spumora_render_frame(playground, 0) != 0) {
    std::fprintf(stderr, "spumora-frame-time: %s\n",
                 frames < 1 ? "FRAMES must be 1 or more" : spumora_last_error(playground));
    spumora_destroy(playground);
    return 2;
  }
  std::vector<double> times;
  for (int frame = 1; frame <= frames; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    spumora_render_frame(playground, frame);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  spumora_destroy(playground);
  std::sort(times.begin(), times.end());
  std::printf("%dx%d, frames 1 to %d: median %.2f ms (%.2f to %.2f)\n", width, height, frames,
              times[times.size() / 2], times.front(), times.back());
  return 0;
}
