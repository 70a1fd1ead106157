// A control's value at a layer frame: the sampler's when there is one; otherwise held before the
// first key and after the last, linear between the two keys around the frame.
#include "minihost/host.h"

namespace minihost {

double ParamValue::At(double frame) const {
  if (sampler) return sampler(frame);
  if (keys.empty()) return 0.0;
  if (frame <= keys.front().frame) return keys.front().value;
  if (frame >= keys.back().frame) return keys.back().value;
  size_t next = 1;
  while (keys[next].frame <= frame) ++next;
  const Key& a = keys[next - 1];
  const Key& b = keys[next];
  return a.value + (b.value - a.value) * ((frame - a.frame) / (b.frame - a.frame));
}

}  // namespace minihost
