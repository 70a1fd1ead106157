/*
 * Add checks a definition, then stores it beside a constant value made from its default; Set
 * replaces that value and AtFrame joins the two into a copy for one frame. Definitions and values
 * are parallel lists, and host index 1 is slot 0 because index 0 is the layer. Look controls sit
 * in an array of their own, numbered from 0, with the same key sorting and 16.16 rounding.
 * LayerFrameOf supplies the frame number these lookups take.
 */
#include "minihost/param_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "host/pf_fixed.h"

namespace minihost {
namespace {

// NaN is caught first because clamp would pass it on and llround has no defined result for it.
// Clamping precedes the cast so that large values saturate; halves round away from zero, 2.5 to 3.
int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double low = std::numeric_limits<int32_t>::min();
  const double high = std::numeric_limits<int32_t>::max();
  return int32_t(std::llround(std::clamp(value, low, high)));
}

// One more than the bars: "A|B|C" gives 3, and an empty text still counts as 1.
int32_t CountChoices(const char* names) {
  int32_t count = 1;
  for (const char* c = names; *c; ++c) count += *c == '|';
  return count;
}

// Reads the union only once the type is known. Since the id must equal the landing index, ids run
// 1, 2, 3 in order of registration.
std::string RefusalOf(int32_t index, int32_t landing, const PF_ParamDef& def) {
  if (index != -1) return "index " + std::to_string(index) + " (only -1, append, is accepted)";
  if (def.id != landing) {
    return "id " + std::to_string(def.id) + " at index " + std::to_string(landing);
  }
  if (def.param_type == PF_Param_FIX_SLIDER) {
    const PF_FixedSliderDef& fd = def.u.fd;
    // Compares raw 16.16 numbers with both ends included, so a default equal to a limit passes.
    if (fd.valid_min > fd.valid_max || fd.default_value < fd.valid_min ||
        fd.default_value > fd.valid_max) {
      return "a slider default outside its valid range";
    }
    return "";
  }
  if (def.param_type == PF_Param_POPUP) {
    const PF_PopupDef& pd = def.u.pd;
    if (!pd.names) return "a pop-up without choices";
    if (CountChoices(pd.names) != pd.num_choices)
      return "a pop-up whose choices do not match its count";
    // Choices count from 1: with three of them, 1 to 3 pass while 0 and 4 are refused.
    if (pd.default_value < 1 || pd.default_value > pd.num_choices) {
      return "a pop-up default outside its choices";
    }
    return "";
  }
  return "parameter type " + std::to_string(def.param_type);
}

}  // namespace

std::string ParamTable::Add(int32_t index, const PF_ParamDef* def) {
  if (!def) return "a null definition";
  const int32_t landing = int32_t(defs_.size()) + 1;
  std::string refusal = RefusalOf(index, landing, *def);
  if (!refusal.empty()) return refusal;

  PF_ParamDef kept = *def;
  if (kept.param_type == PF_Param_POPUP) {
    // Points the kept definition at the table's own copy of the text, so the caller's may go away.
    // A deque does not move its strings when it grows at the end; a vector could, leaving earlier
    // pointers dangling.
    kept.u.pd.names = choice_texts_.emplace_back(def->u.pd.names).c_str();
    values_.push_back(ParamValue::Constant(kept.u.pd.default_value));
  } else {
    // RefusalOf lets through only sliders and pop-ups, so this is a slider and fd is the member in
    // use.
    values_.push_back(ParamValue::Constant(pf::FixedToDouble(kept.u.fd.default_value)));
  }
  defs_.push_back(kept);
  return "";
}

void ParamTable::Set(int32_t index, ParamValue value) {
  if (!Has(index)) throw std::out_of_range("no control at index " + std::to_string(index));
  // ParamValue::At needs keys in frame order. Stability keeps keys on one frame as given: between
  // outer keys, values 1 then 5 at frame 10 lead up to 1 and jump to 5.
  std::stable_sort(
      value.keys.begin(), value.keys.end(),
      [](const ParamValue::Key& a, const ParamValue::Key& b) { return a.frame < b.frame; });
  values_[size_t(index) - 1] = std::move(value);
}

PF_ParamDef ParamTable::AtFrame(int32_t index, double frame) const {
  // Index 0 wraps to a huge slot, so at() throws for it too; the values list has the same length
  // and needs no second check.
  PF_ParamDef def = defs_.at(size_t(index) - 1);
  const double value = values_[size_t(index) - 1].At(frame);
  if (def.param_type == PF_Param_POPUP) {
    // A pop-up halfway between keys 1 and 4 is at 2.5 and shows choice 3.
    def.u.pd.value = RoundToInt32(value);
  } else {
    // 1.0 is 65536 in 16.16, so 1.5 is stored as 98304.
    def.u.fd.value = RoundToInt32(value * 65536.0);
  }
  return def;
}

std::array<ParamValue, SpumoraLook_COUNT> ParamTable::DefaultLooks() {
  std::array<ParamValue, SpumoraLook_COUNT> looks;
  for (size_t i = 0; i < looks.size(); ++i)
    looks[i] = ParamValue::Constant(spumora::kLookControls[i].default_value);
  return looks;
}

void ParamTable::SetLook(int32_t control, ParamValue value) {
  if (control < 0 || control >= SpumoraLook_COUNT)
    throw std::out_of_range("no look control " + std::to_string(control));
  std::stable_sort(
      value.keys.begin(), value.keys.end(),
      [](const ParamValue::Key& a, const ParamValue::Key& b) { return a.frame < b.frame; });
  looks_[size_t(control)] = std::move(value);
}

// For example, 0.1 becomes 6554 / 65536, about 0.100006.
double ParamTable::LookAtFrame(int32_t control, double frame) const {
  // Rounded to 16.16 as a slider's value is, so that every front end's value lands the same.
  return double(RoundToInt32(looks_.at(size_t(control)).At(frame) * 65536.0)) / 65536.0;
}

double LayerFrameOf(int32_t time, uint32_t time_scale, uint32_t frame_time_scale,
                    int32_t frame_duration) {
  if (time_scale == 0 || frame_time_scale == 0 || frame_duration <= 0) return 0.0;
  // One division of exact integer products, so a time on a frame gives that frame exactly.
  return (double(time) * double(frame_time_scale)) / (double(time_scale) * double(frame_duration));
}

}  // namespace minihost
