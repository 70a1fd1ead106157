// How the frames of a command are shared out among the threads: each thread renders one
// contiguous run of them in increasing order on an instance of its own, so that catch-up brings
// every instance forward and never back.
#pragma once

#include <cstdint>
#include <vector>

// The frames in increasing order, cut into at most `runs` contiguous runs whose lengths differ
// by one at most; no run is empty.
std::vector<std::vector<int32_t>> SplitIntoRuns(std::vector<int32_t> frames, int runs);

// The frames catch-up renders for a run on a fresh instance: those before its first frame from 0
// on, and those in its gaps.
int64_t CatchUpOfRun(const std::vector<int32_t>& run);
