// One effect instance's controls as the host keeps them: the definitions add_param registered
// (checked as a host checks them) and each control's value over time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/pf_look_suite.h"
#include "host/pf_records.h"
#include "minihost/host.h"

namespace minihost {

class ParamTable {
 public:
  // Appends a definition; an empty answer means accepted, otherwise why it was refused.
  std::string Add(int32_t index, const PF_ParamDef* def);

  const std::vector<PF_ParamDef>& registered() const { return defs_; }
  bool Has(int32_t index) const { return index >= 1 && size_t(index) <= defs_.size(); }
  // Raises std::out_of_range for an index that was not registered.
  void Set(int32_t index, ParamValue value);
  // A copy of definition `index` holding its value at the layer frame.
  PF_ParamDef AtFrame(int32_t index, double frame) const;

  // The look controls the host lends through its own look suite, each at its default until set.
  // Raises std::out_of_range for a control outside 0 to SpumoraLook_COUNT - 1.
  void SetLook(int32_t control, ParamValue value);
  // Control `control` (which must be in range) at the layer frame, to 1/65536 as a slider.
  double LookAtFrame(int32_t control, double frame) const;

 private:
  std::vector<PF_ParamDef> defs_;
  std::vector<ParamValue> values_;
  std::array<ParamValue, SpumoraLook_COUNT> looks_ = DefaultLooks();
  std::deque<std::string> choice_texts_;

  static std::array<ParamValue, SpumoraLook_COUNT>
  DefaultLooks();  // the registered definitions point into these
};

// The layer frame of a host time: seconds are time / time_scale, and a layer frame lasts
// frame_duration units of the frame's own time scale. Frame 0 when either scale is not positive.
double LayerFrameOf(int32_t time, uint32_t time_scale, uint32_t frame_time_scale,
                    int32_t frame_duration);

}  // namespace minihost
