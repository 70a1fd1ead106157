// Which of a render's frames have been written, so that a render never ends as a success with a
// frame missing, whatever skipped it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class FramesWritten {
 public:
  explicit FramesWritten(size_t count) : written_(count, false) {}

  // `index` is the frame's place in the render's list of frames.
  void Wrote(size_t index) {
    std::lock_guard lock(mutex_);
    written_.at(index) = true;
  }

  // The frames of `frames` (the same list, in the same order) not written, in that order.
  std::vector<int32_t> Missing(const std::vector<int32_t>& frames) const {
    std::lock_guard lock(mutex_);
    std::vector<int32_t> missing;
    for (size_t i = 0; i < frames.size(); ++i) {
      if (i >= written_.size() || !written_[i]) missing.push_back(frames[i]);
    }
    return missing;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> written_;
};

// "frames 3, 5-7 (4 of the 10 asked for) were not written": runs of consecutive frames of
// `missing` (in increasing order) as the range syntax of --frames writes them.
inline std::string MissingFramesMessage(const std::vector<int32_t>& missing, size_t asked) {
  std::string list;
  for (size_t i = 0; i < missing.size();) {
    size_t end = i + 1;
    while (end < missing.size() && int64_t{missing[end]} == int64_t{missing[end - 1]} + 1) ++end;
    if (!list.empty()) list += ", ";
    list += std::to_string(missing[i]);
    if (end - i > 1) list += "-" + std::to_string(missing[end - 1]);
    i = end;
  }
  const std::string counts =
      " (" + std::to_string(missing.size()) + " of the " + std::to_string(asked) + " asked for)";
  return (missing.size() == 1 ? "frame " : "frames ") + list + counts +
         (missing.size() == 1 ? " was" : " were") + " not written";
}
