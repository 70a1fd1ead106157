// Work that one thread splits into bands and that idle threads may take a share of: a frame's
// deflate, so that the renderer's threads that have no frame left help with the frames still in
// hand. The bands are the same whichever threads run them, so the result never depends on how
// many help.
#pragma once

#include <cstddef>
#include <functional>

namespace imageio {

// Runs band(0) to band(count - 1), each once, on this thread and on any thread in
// HelpWithBands, and returns when all have run. The first exception a band throws is rethrown
// here, after every band has run or been given up.
void RunBands(size_t count, const std::function<void(size_t)>& band);

// Runs bands of other threads' RunBands while `keep_helping` says so (asked at least every
// millisecond). Never throws: a band's failure goes to the RunBands it belongs to.
void HelpWithBands(const std::function<bool()>& keep_helping);

}  // namespace imageio
