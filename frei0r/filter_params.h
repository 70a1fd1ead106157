// The filter's parameters as frei0r hosts see them. The effect's seven controls come first, as
// doubles in [0, 1] mapped onto their ranges (the one parameter type every host passes the same
// way), then what a frei0r host cannot tell the effect otherwise: the shutter angle, the quality,
// the frame rate and the unit of the hosts' times, and last the switch to natural units, in which
// the numbers are the controls' own values (what Kdenlive's description uses: Kdenlive shows and
// stores a number only as a multiple of the host's value); then the look controls
// (bridge::LookControls), numbered on from the effect's, which the filter's host lends the
// effect through its look suite. The order is API, since ffmpeg lists
// values by position, and so are the names, by which MLT and Kdenlive address them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace spumora::frei0r {

enum class ParamKind {
  kSlider,        // one of the effect's sliders: min + v x (max - min)
  kChoice,        // one of the effect's pop-ups: choice k of N at (k - 1) / (N - 1)
  kShutter,       // the shutter angle in degrees: 720 x v
  kQuality,       // high quality (the effect's motion-blur density) when true
  kFrameRate,     // text: "auto" or a rate
  kTimeUnit,      // text: "auto", "s" or "ms"
  kNaturalUnits,  // when true the numbers are the controls' own values, not positions in [0, 1]
};

struct FilterParam {
  const char* name;         // frei0r's name: one snake_case word
  int type;                 // F0R_PARAM_DOUBLE, F0R_PARAM_BOOL or F0R_PARAM_STRING
  const char* explanation;  // the natural range and how v maps onto it
  ParamKind kind;
  int32_t control;  // the effect's control index (1 to 7, the look controls 8 to 20); 0 for others
  // Sliders: the control's valid range and default in its own units. Choices: 1, N and the
  // default choice. The shutter: 0, 720 and 0 degrees. Quality: 0, 1, 1.
  double min;
  double max;
  double natural_default;
};

inline constexpr int kParamCount = 25;
inline constexpr int kShutterParam = 7;
inline constexpr int kQualityParam = 8;
inline constexpr int kFrameRateParam = 9;
inline constexpr int kTimeUnitParam = 10;
inline constexpr int kNaturalUnitsParam = 11;
extern const std::array<FilterParam, kParamCount> kFilterParams;

inline constexpr const char* kAutoText = "auto";  // both texts' default: worked out from the host

// What a host sets, by index: the doubles (booleans as 0 or 1) as they arrive, and the texts.
struct ParamValues {
  std::array<double, kParamCount> positions{};
  std::string frame_rate = kAutoText;
  std::string time_unit = kAutoText;
};

// Every parameter at its default.
ParamValues DefaultValues();
// The double a host sees as a parameter's default: the position of its natural default.
double DefaultPosition(const FilterParam& param);

// How a host's number maps onto a control: as a position in [0, 1] (frei0r's convention, the
// default) or as the control's own value (natural units).
enum class Units { kPositions, kNatural };

// The effect control's value for the host's number v: clamped into [0, 1] and mapped onto the
// control's range (positions) or clamped into the range itself (natural), not a number counting
// as the default; rounded to 16.16 as the host's sliders are. For a pop-up the choice number
// (choice k at (k - 1) / (N - 1), or k itself in natural units, the nearest choice between).
double ControlValue(const FilterParam& param, double v, Units units = Units::kPositions);
// The shutter as the host's 16.16 share of a full turn (65536 is 360 degrees), from a position
// (720 v degrees) or from degrees.
int32_t ShutterOfParam(double v, Units units = Units::kPositions);
// Whether v is a number the parameter takes as it is, without clamping: in [0, 1], or within
// the control's range in natural units.
bool InRange(const FilterParam& param, double v, Units units);
// frei0r's rule for booleans: [0, 0.5) false, [0.5, 1] true.
bool IsTrue(double v);

}  // namespace spumora::frei0r
