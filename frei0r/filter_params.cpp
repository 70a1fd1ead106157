/*
 * Holds the table of parameter ranges and turns a host's number into an effect control's value by
 * reading that table. DefaultPosition maps a natural default back to a position, and NaturalValue
 * goes the other way, so both depend on the same min and max of a row. ControlValue and
 * ShutterOfParam each pass through NaturalValue first and differ in how they finish: a choice
 * number, a 16.16 value or a shutter share. InRange tests a number without changing it. Rows are
 * found by index, so the k...Param constants must match their places in the table.
 */
#include "frei0r/filter_params.h"

#include <algorithm>
#include <cmath>

#include "bridge/controls.h"
#include "frei0r/frei0r_api.h"

namespace spumora::frei0r {

// The explanations carry each default to ten decimals: ffmpeg users copy them into positional
// lists, and a default that is not an exact decimal needs eight or more to land on the same 16.16
// value as the effect's own default.
const std::array<FilterParam, kParamCount> kFilterParams{{
    {"bubble_amount", F0R_PARAM_DOUBLE,
     "Bubble Amount 0..5000 = 5000 v, the number of bubbles (default 0.03 = 150)",
     ParamKind::kSlider, 1, 0, 5000, 150},
    {"bubble_speed", F0R_PARAM_DOUBLE,
     "Bubble Speed -30..30 = 60 v - 30, rising speed (default 0.5166666667 = 1)",
     ParamKind::kSlider, 2, -30, 30, 1},
    {"wobble_amplitude", F0R_PARAM_DOUBLE,
     "Wobble Amplitude 0..600 = 600 v, sideways swing in pixels (default 0.0166666667 = 10)",
     ParamKind::kSlider, 3, 0, 600, 10},
    {"wobble_frequency", F0R_PARAM_DOUBLE,
     "Wobble Frequency 0..50 = 50 v, swings per second (default 0.02 = 1)", ParamKind::kSlider, 4,
     0, 50, 1},
    {"bubble_size", F0R_PARAM_DOUBLE,
     "Bubble Size 1..50 = 1 + 49 v, base radius 8 x size pixels (default 0.0612244898 = 4)",
     ParamKind::kSlider, 5, 1, 50, 4},
    {"reflection_type", F0R_PARAM_DOUBLE, "Reflection Type: 0 Liquid, 1 Metal (default 0)",
     ParamKind::kChoice, 6, 1, 2, 1},
    {"shading_type", F0R_PARAM_DOUBLE,
     "Shading Type: 0 None, 0.25 Lighten, 0.5 Darken, 0.75 Fade Inwards, 1 Fade Outwards "
     "(default 0.75)",
     ParamKind::kChoice, 7, 1, 5, 4},
    {"shutter_angle", F0R_PARAM_DOUBLE,
     "Motion blur: shutter angle 0..720 degrees = 720 v, 0.25 is 180 (default 0, none)",
     ParamKind::kShutter, 0, 0, bridge::kMaxShutterDegrees, 0},
    {"high_quality", F0R_PARAM_BOOL,
     "High-quality motion blur; false renders fewer steps (default true)", ParamKind::kQuality, 0,
     0, 1, 1},
    {"frame_rate", F0R_PARAM_STRING,
     "Frame rate: auto (learnt from the frame times), or 25, 30000/1001, 29.97, ... "
     "(default auto)",
     ParamKind::kFrameRate, 0, 0, 0, 0},
    {"time_unit", F0R_PARAM_STRING,
     "Unit of the host's frame times: auto (ms in ffmpeg, s elsewhere), s or ms, or the unit's "
     "length in seconds, 1 or 0.001 (default auto)",
     ParamKind::kTimeUnit, 0, 0, 0, 0},
    {"natural_units", F0R_PARAM_BOOL,
     "Take every number as the control's own value (bubble_speed 2 is speed 2, reflection_type "
     "2 is Metal, shutter_angle in degrees) instead of 0..1 (default false)",
     ParamKind::kNaturalUnits, 0, 0, 1, 0},
    // The look controls, lent by the filter's host to the effect through its look suite; after
    // the parameters above so that positional lists and saved projects keep their meaning.
    {"seed", F0R_PARAM_DOUBLE,
     "Seed 0..30000 = 30000 v, another field of bubbles with the same settings; 0 is the original "
     "(default 0)",
     ParamKind::kSlider, 8, 0, 30000, 0},
    {"size_variation", F0R_PARAM_DOUBLE,
     "Size Variation 0..1 = v, each bubble's radius scaled by its own draw (default 0, none)",
     ParamKind::kSlider, 9, 0, 1, 0},
    {"wobble_variation", F0R_PARAM_DOUBLE,
     "Wobble Variation 0..1 = v, each bubble's wobble swing and phase by its own draw (default 0, "
     "none)",
     ParamKind::kSlider, 10, 0, 1, 0},
    {"tint_red", F0R_PARAM_DOUBLE, "Tint Red 0..1 = v, the tint's red (default 0.25)",
     ParamKind::kSlider, 11, 0, 1, 0.25},
    {"tint_green", F0R_PARAM_DOUBLE, "Tint Green 0..1 = v, the tint's green (default 0.75)",
     ParamKind::kSlider, 12, 0, 1, 0.75},
    {"tint_blue", F0R_PARAM_DOUBLE, "Tint Blue 0..1 = v, the tint's blue (default 1)",
     ParamKind::kSlider, 13, 0, 1, 1},
    {"tint_amount", F0R_PARAM_DOUBLE,
     "Tint Amount 0..1 = v, the colour inside the bubbles mixed toward the tint (default 0, none)",
     ParamKind::kSlider, 14, 0, 1, 0},
    {"rim_highlight", F0R_PARAM_DOUBLE,
     "Rim Highlight 0..1 = v, a bright crescent on the rim (default 0, none)", ParamKind::kSlider,
     15, 0, 1, 0},
    {"rim_angle", F0R_PARAM_DOUBLE,
     "Rim Angle 0..360 = 360 v, where the light comes from, degrees clockwise from up (default "
     "0.875 = 315)",
     ParamKind::kSlider, 16, 0, 360, 315},
    {"emitter_left", F0R_PARAM_DOUBLE,
     "Emitter Left 0..1 = v, the emitter region's left edge, a fraction of the frame (default 0)",
     ParamKind::kSlider, 17, 0, 1, 0},
    {"emitter_top", F0R_PARAM_DOUBLE,
     "Emitter Top 0..1 = v, the emitter region's top edge (default 0)", ParamKind::kSlider, 18, 0,
     1, 0},
    {"emitter_right", F0R_PARAM_DOUBLE,
     "Emitter Right 0..1 = v, the emitter region's right edge (default 1)", ParamKind::kSlider, 19,
     0, 1, 1},
    {"emitter_bottom", F0R_PARAM_DOUBLE,
     "Emitter Bottom 0..1 = v, the emitter region's bottom edge (default 1)", ParamKind::kSlider,
     20, 0, 1, 1},
}};

// Inverts the slider mapping: bubble_speed gives (1 + 30) / 60 = 0.51667, and shading_type, choice
// 4 of 5, gives (4 - 1) / (5 - 1) = 0.75.
double DefaultPosition(const FilterParam& param) {
  // The text rows have min and max both 0; without this they would divide 0 by 0 and store not a
  // number.
  if (param.max <= param.min) return 0.0;
  return (param.natural_default - param.min) / (param.max - param.min);
}

// The numbers filled in here are positions, so they mean the defaults only when read with
// Units::kPositions: bubble_amount is stored as 0.03, not 150. The two texts keep their own
// initial "auto", and their number slots stay 0.
ParamValues DefaultValues() {
  ParamValues values;
  for (int i = 0; i < kParamCount; ++i) values.positions[i] = DefaultPosition(kFilterParams[i]);
  return values;
}

namespace {

// The control's own value for v, clamped into its range; not a number is the default.
double NaturalValue(const FilterParam& param, double v, Units units) {
  // Must come before the clamps: std::clamp passes not a number through, and the rounding that
  // follows has no defined result for it.
  if (std::isnan(v)) return param.natural_default;
  if (units == Units::kPositions) v = param.min + std::clamp(v, 0.0, 1.0) * (param.max - param.min);
  // The only clamp a natural number meets: bubble_speed 45 becomes 30, and an infinity becomes the
  // nearer end.
  return std::clamp(v, param.min, param.max);
}

// Steps of 1/65536, halves away from zero. This absorbs the decimals of a typed default: 600 x
// 0.0166666667 is 10.00000002, which lands on exactly 10.
double ToFixedGrid(double x) { return double(std::llround(x * 65536.0)) / 65536.0; }

}  // namespace

double ControlValue(const FilterParam& param, double v, Units units) {
  const double natural = NaturalValue(param, v, units);
  // The nearest choice, a tie going up: for shading_type 0.6 gives 3.4 and so 3, while 0.125 gives
  // 1.5 and so 2. As natural is already within 1..N, the result is too.
  if (param.kind == ParamKind::kChoice) return std::floor(natural + 0.5);
  return ToFixedGrid(natural);
}

int32_t ShutterOfParam(double v, Units units) {
  // Degrees go on without the 16.16 rounding ControlValue applies; position 0.25 arrives as 180.
  return bridge::ShutterAngle(NaturalValue(kFilterParams[kShutterParam], v, units));
}

bool InRange(const FilterParam& param, double v, Units units) {
  // Both ends count as inside. Not a number fails either test, so it is reported as out of range
  // even though NaturalValue replaces it with the default.
  if (units == Units::kPositions) return v >= 0.0 && v <= 1.0;
  return v >= param.min && v <= param.max;
}

// Works on the raw number without clamping: 7 is true, while negatives and not a number are false.
bool IsTrue(double v) { return v >= 0.5; }

}  // namespace spumora::frei0r
