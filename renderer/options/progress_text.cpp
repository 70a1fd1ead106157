/*
 * Turns what is known of a render into text: the live progress line, the line for a finished
 * frame, and durations. It keeps no state, and the two line builders share the rounding helpers of
 * the unnamed namespace. Negative times count as zero.
 */
#include "renderer/options/progress_text.h"

#include <algorithm>
#include <cmath>

namespace render_options {
namespace {

// Pads to two digits and doesn't shorten longer values; the callers pass 0 to 59.
std::string TwoDigits(long long value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Fixed decimals without a printf-style call: the value rounded to hundredths or tenths.
std::string Decimal(double value, int places) {
  // `places` must be 1 or 2. Working on the scaled integer lets a carry reach the whole part:
  // 1.999 at two places becomes 200, so "2.00" and not "1.100".
  const double scale = places == 2 ? 100.0 : 10.0;
  const long long scaled = std::llround(std::max(value, 0.0) * scale);
  const long long whole = scaled / (long long)scale;
  std::string fraction = std::to_string(scaled % (long long)scale);
  // Puts back the zeros the remainder loses: 2.05 scales to 205, whose remainder 5 must read "05".
  fraction.insert(0, size_t(places) - fraction.size(), '0');
  return std::to_string(whole) + "." + fraction;
}

}  // namespace

// Rounds before splitting, so 59.6 seconds give 60 and read "1:00"; 3725 seconds read "1:02:05".
std::string FormatDuration(double seconds) {
  const long long total = std::llround(std::max(seconds, 0.0));
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const std::string tail = TwoDigits(total % 60);
  if (hours > 0) return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + tail;
  return std::to_string(minutes) + ":" + tail;
}

std::string FormatProgressLine(const ProgressSnapshot& snapshot) {
  std::string line = std::to_string(snapshot.frames_done) + "/" +
                     std::to_string(snapshot.frames_total) + " frames";
  if (snapshot.has_current && snapshot.catching_up) {
    line += " | frame " + std::to_string(snapshot.current_frame) + ": catching up " +
            std::to_string(snapshot.catch_up_done) + "/" + std::to_string(snapshot.catch_up_total);
  } else if (snapshot.has_current) {
    line += " | frame " + std::to_string(snapshot.current_frame) + ": bubble " +
            std::to_string(snapshot.bubbles_done) + "/" + std::to_string(snapshot.bubbles_total);
  }
  // Both tests guard the divisions below. With 3 of 48 frames done in 7.2 seconds the rate is
  // about 0.417, so the 45 left take 108 seconds: "0.4 fps | 1:48 left".
  if (snapshot.frames_done > 0 && snapshot.elapsed_seconds > 0.0) {
    const double rate = snapshot.frames_done / snapshot.elapsed_seconds;
    const double left = (snapshot.frames_total - snapshot.frames_done) / rate;
    line += " | " + Decimal(rate, 1) + " fps | " + FormatDuration(left) + " left";
  }
  return line;
}

std::string FormatFinishedFrame(int32_t frame, int frames_done, int frames_total,
                                const std::string& path, double seconds) {
  return "frame " + std::to_string(frame) + " (" + std::to_string(frames_done) + "/" +
         std::to_string(frames_total) + "): '" + path + "' in " + Decimal(seconds, 2) + " s";
}

}  // namespace render_options
