/*
 * Builds the description a host reads before it makes an instance. Describe fills the properties
 * that hold for the whole effect; DescribeInContext then defines the Source and Output clips and
 * the parameters. The parameters come from the list in bridge::LinkedControls(), which
 * DefineControl turns one by one into host parameters, plus the shutter angle, which is not in
 * that list. The instance later finds its parameters by the same names and number types, so the
 * rules here and there must stay the same. Host calls go through Suites(), which has to be filled
 * first, and a failed definition ends the description with its status.
 */
#include "ofx/describe.h"

#include <cctype>
#include <utility>

#include "bridge/controls.h"
#include "ofx/host_suites.h"
#include "resources/effect_identity.h"

namespace spumora::ofx {
namespace {

// The string is allocated once and never freed, so the reference stays valid even while other
// statics are torn down at exit.
const std::string& VersionLabel() {
  static const std::string* const label = new std::string(
      std::to_string(identity::kMajorVersion) + "." + std::to_string(identity::kMinorVersion) +
      "." + std::to_string(identity::kPatchVersion));
  return *label;
}

// An OK status that comes with a null handle is turned into a failure, so the properties below are
// never set on a missing set.
OfxStatus DefineClip(OfxImageEffectHandle effect, const char* name,
                     const std::vector<const char*>& components) {
  OfxPropertySetHandle handle = nullptr;
  const OfxStatus status = Suites().effect->clipDefine(effect, name, &handle);
  if (status != kOfxStatOK || !handle) return status == kOfxStatOK ? kOfxStatFailed : status;
  const Props clip(handle);
  clip.SetStrings(kOfxImageEffectPropSupportedComponents, components);
  // The instance sizes the effect's picture from the Source image's bounds, so it needs the whole
  // image and not a tile of it.
  clip.Set(kOfxImageEffectPropSupportsTiles, 0);
  clip.Set(kOfxImageClipPropOptional, 0);
  return kOfxStatOK;
}

// A parameter's property set, defined now or, where describe-in-context runs again on the same
// descriptor (hosts repeat it), the one defined before: describing is safe to repeat.
OfxStatus DefineParam(OfxParamSetHandle params, const char* type, const char* name,
                      OfxPropertySetHandle* handle) {
  OfxStatus status = Suites().parameter->paramDefine(params, type, name, handle);
  if (status == kOfxStatErrExists) {
    OfxParamHandle param = nullptr;
    status = Suites().parameter->paramGetHandle(params, name, &param, handle);
  }
  // Callers wrap the handle in Props without testing it; OK without a handle therefore counts as
  // failed.
  if (status == kOfxStatOK && !*handle) return kOfxStatFailed;
  return status;
}

// Help text for each control, shown by hosts as a tooltip (Resolve's Cut page shows no more than
// the long label and this); a control the table does not know is described by its name.
std::string HintOf(const bridge::ControlSpec& control) {
  static const std::pair<const char*, const char*> kHints[] = {
      {"Bubble Amount", "How many bubbles the field holds"},
      {"Bubble Speed",
       "How fast the bubbles rise (below 0 they sink). Summed frame by frame from frame 0, so a "
       "change moves every later frame"},
      {"Wobble Amplitude", "How far the bubbles swing sideways, in pixels"},
      {"Wobble Frequency",
       "How many sideways swings a second. Summed frame by frame from frame 0, as the speed is"},
      {"Bubble Size", "The bubbles' base size: a radius of 8 x size pixels"},
      {"Reflection Type", "What the bubbles are made of: Liquid or Metal"},
      {"Shading Type", "How the bubbles are shaded towards their rims"},
      {"Seed", "Another field of bubbles with the same settings; 0 is the original field"},
      {"Size Variation", "How much each bubble's size differs from the others (0 none)"},
      {"Wobble Variation", "How much each bubble's swing and its timing differ (0 none)"},
      {"Tint Red", "The tint's red, 0 to 1"},
      {"Tint Green", "The tint's green, 0 to 1"},
      {"Tint Blue", "The tint's blue, 0 to 1"},
      {"Tint Amount", "How far the picture inside the bubbles is mixed toward the tint (0 none)"},
      {"Rim Highlight", "A bright crescent on the rim toward the light (0 none)"},
      {"Rim Angle", "Where the rim's light comes from, in degrees clockwise from up"},
      {"Emitter Left", "The left edge of the region the bubbles rise in, 0 to 1 of the width"},
      {"Emitter Top", "The top edge of the region the bubbles rise in, 0 to 1 of the height"},
      {"Emitter Right", "The right edge of the region the bubbles rise in"},
      {"Emitter Bottom", "The bottom edge of the region the bubbles rise in"},
  };
  // The match is on the exact registered name, so renaming a control without its row here silently
  // drops its hint to the fallback below.
  for (const auto& [name, hint] : kHints) {
    if (control.name == name) return hint;
  }
  return control.name;
}

void SetLabels(const Props& param, const std::string& label, const std::string& hint) {
  param.Set(kOfxPropLabel, label);
  param.Set(kOfxPropLongLabel, label);
  param.Set(kOfxParamPropHint, hint);
}

// Both the limits and the slider's range on every number: Resolve clamps a slider that lacks
// either pair.
template <class Number>
void SetRange(const Props& param, const bridge::ControlSpec& control) {
  // For int the cast drops any fraction; DefineControl uses int just for controls registered with
  // 0 decimals.
  param.Set(kOfxParamPropDefault, Number(control.default_value));
  param.Set(kOfxParamPropMin, Number(control.valid_min));
  param.Set(kOfxParamPropMax, Number(control.valid_max));
  param.Set(kOfxParamPropDisplayMin, Number(control.slider_min));
  param.Set(kOfxParamPropDisplayMax, Number(control.slider_max));
}

// The group the look controls are shown in, after the effect's own controls and the shutter.
constexpr const char* kLookGroup = "look";

OfxStatus DefineLookGroup(OfxParamSetHandle params) {
  OfxPropertySetHandle handle = nullptr;
  const OfxStatus status = DefineParam(params, kOfxParamTypeGroup, kLookGroup, &handle);
  if (status != kOfxStatOK) return status;
  SetLabels(Props(handle), "Look", "Seed, variation, tint, rim highlight and emitter region");
  return kOfxStatOK;
}

// The kind is settled in order: a choice, else an integer when there are no decimals, else a
// double. The instance makes the same test to decide whether it passes the host an int or a double
// to fill. The two must agree, since that call is variadic and the compiler cannot check the
// pointer's type.
OfxStatus DefineControl(OfxParamSetHandle params, const bridge::ControlSpec& control) {
  const bool choice = control.kind == bridge::ControlKind::kChoice;
  const bool whole = !choice && IsWholeNumberControl(control.decimals);
  OfxPropertySetHandle handle = nullptr;
  const std::string name = ParamNameOf(control.name);
  const char* type = choice  ? kOfxParamTypeChoice
                     : whole ? kOfxParamTypeInteger
                             : kOfxParamTypeDouble;
  const OfxStatus status = DefineParam(params, type, name.c_str(), &handle);
  if (status != kOfxStatOK) return status;
  const Props param(handle);
  SetLabels(param, control.name, HintOf(control));
  param.Set(kOfxParamPropScriptName, name);
  param.Set(kOfxParamPropAnimates, 1);
  // A look index of 0 or more marks a look control; the rest stay outside the group.
  if (control.look >= 0) param.Set(kOfxParamPropParent, kLookGroup);
  // An integrated control is summed from frame 0, so a new value at one time also changes the
  // frames after it, and the host must drop those from its cache too.
  if (control.integrated)
    param.Set(kOfxParamPropCacheInvalidation, kOfxParamInvalidateValueChangeToEnd);
  if (choice) {
    for (size_t i = 0; i < control.choices.size(); ++i)
      param.Set(kOfxParamPropChoiceOption, control.choices[i], int(i));
    // A registered default of 2 becomes option 1 here; the instance's sampler adds the one back
    // when it reads the choice.
    param.Set(kOfxParamPropDefault, int(control.default_value) - 1);  // OpenFX counts from 0
    return kOfxStatOK;
  }
  if (whole) {
    SetRange<int>(param, control);
    return kOfxStatOK;
  }
  // Plain tells the host to give the number no special meaning such as an angle or a position.
  param.Set(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
  SetRange<double>(param, control);
  param.Set(kOfxParamPropDigits, control.decimals);
  param.Set(kOfxParamPropIncrement, control.decimals > 0 ? 0.1 : 1.0);
  return kOfxStatOK;
}

// The instance fetches this parameter apart from the controls, by kShutterParam, and reads it into
// a double, so its type must stay double.
OfxStatus DefineShutter(OfxParamSetHandle params) {
  OfxPropertySetHandle handle = nullptr;
  const OfxStatus status = DefineParam(params, kOfxParamTypeDouble, kShutterParam, &handle);
  if (status != kOfxStatOK) return status;
  const Props param(handle);
  SetLabels(param, "Shutter Angle",
            "Motion blur: the shutter angle in degrees (0 is none, 180 half a frame)");
  param.Set(kOfxParamPropScriptName, kShutterParam);
  param.Set(kOfxParamPropAnimates, 1);
  param.Set(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
  param.Set(kOfxParamPropDefault, 0.0);
  param.Set(kOfxParamPropMin, 0.0);
  param.Set(kOfxParamPropMax, bridge::kMaxShutterDegrees);
  param.Set(kOfxParamPropDisplayMin, 0.0);
  // On the hint's scale, where 180 is half a frame, the slider ends at a whole frame; the hard
  // limit is set separately above.
  param.Set(kOfxParamPropDisplayMax, 360.0);
  param.Set(kOfxParamPropDigits, 1);
  return kOfxStatOK;
}

}  // namespace

bool IsWholeNumberControl(int decimals) { return decimals == 0; }

// A separator is only noted in `gap` and written when the next letter or digit arrives, so runs
// collapse and none leads or trails: " Rim - Angle!" gives "rim_angle". A name without letters or
// digits gives an empty string. "Rim Angle" and "rim-angle" would share one parameter, so
// registered names must differ by more than case or punctuation.
std::string ParamNameOf(std::string_view control_name) {
  std::string name;
  bool gap = false;
  for (const char c : control_name) {
    // The cast is needed because isalnum and tolower are undefined for negative values, which a
    // plain char may hold.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name += '_';
      name += char(std::tolower(static_cast<unsigned char>(c)));
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle handle = nullptr;
  if (Suites().effect->getPropertySet(effect, &handle) != kOfxStatOK || !handle)
    return kOfxStatErrBadHandle;
  const Props props(handle);
  props.Set(kOfxPropLabel, identity::kName);
  props.Set(kOfxPropShortLabel, identity::kName);
  props.Set(kOfxPropLongLabel, identity::kName);
  props.Set(kOfxImageEffectPluginPropGrouping, "Simulation");
  props.Set(kOfxPropPluginDescription,
            "A field of rising bubbles that reflect the layer. Every frame is the one an in-order "
            "render from frame 0 gives, whatever order the host renders in.");
  props.Set(kOfxPropVersion, identity::kMajorVersion, 0);
  props.Set(kOfxPropVersion, identity::kMinorVersion, 1);
  props.Set(kOfxPropVersion, identity::kPatchVersion, 2);
  props.Set(kOfxPropVersionLabel, VersionLabel());
  props.SetStrings(kOfxImageEffectPropSupportedContexts,
                   {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
  // These are the depths the instance's SampleOf accepts; a depth added here needs a case there,
  // or its renders are refused.
  props.SetStrings(kOfxImageEffectPropSupportedPixelDepths,
                   {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf, kOfxBitDepthFloat});
  props.Set(kOfxImageEffectPropSupportsTiles, 0);
  props.Set(kOfxImageEffectPropSupportsMultiResolution, 0);
  // Render fetches both clips at the render's own time and at no other.
  props.Set(kOfxImageEffectPropTemporalClipAccess, 0);
  // The instance refuses a frame whose Source and Output differ in depth.
  props.Set(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  // Renders may overlap on one instance because each takes its own slot out of a locked pool, so
  // no two work on the same effect state.
  props.Set(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderFullySafe);
  // The host is not to split a frame among threads; the instance runs its large copies in bands
  // itself.
  props.Set(kOfxImageEffectPluginPropHostFrameThreading, 0);
  // Frames in order suit the catch-up best; any order still gives the same frames.
  props.Set(kOfxImageEffectInstancePropSequentialRender, 2);
  return kOfxStatOK;
}

// The context is ignored: filter and general get the same clips and parameters. Parameters are
// defined in the order they should appear, which takes two passes over the controls.
OfxStatus DescribeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle /*in_args*/) {
  const std::vector<bridge::ControlSpec>& controls = bridge::LinkedControls();
  OfxStatus status =
      DefineClip(effect, kOfxImageEffectSimpleSourceClipName,
                 {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha});
  // Output is RGBA alone, whatever the Source holds; the instance refuses other Output components.
  if (status == kOfxStatOK)
    status = DefineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
  if (status != kOfxStatOK) return status;
  OfxParamSetHandle params = nullptr;
  status = Suites().effect->getParamSet(effect, &params);
  if (status != kOfxStatOK) return status;
  for (const bridge::ControlSpec& control : controls) {
    if (control.look >= 0) continue;
    status = DefineControl(params, control);
    if (status != kOfxStatOK) return status;
  }
  status = DefineShutter(params);
  // The group has to exist before the second pass, whose controls name it as their parent.
  if (status == kOfxStatOK) status = DefineLookGroup(params);
  for (const bridge::ControlSpec& control : controls) {
    // This test catches a failure of the shutter, the group or the control before; a failure of
    // the last control leaves through the final return.
    if (status != kOfxStatOK) return status;
    if (control.look >= 0) status = DefineControl(params, control);
  }
  return status;
}

}  // namespace spumora::ofx
