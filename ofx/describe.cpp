#include "ofx/describe.h"

#include <cctype>

#include "bridge/controls.h"
#include "ofx/host_suites.h"
#include "resources/effect_identity.h"

namespace spumora::ofx {
namespace {

const std::string& VersionLabel() {
  static const std::string* const label = new std::string(
      std::to_string(identity::kMajorVersion) + "." + std::to_string(identity::kMinorVersion) +
      "." + std::to_string(identity::kPatchVersion));
  return *label;
}

OfxStatus DefineClip(OfxImageEffectHandle effect, const char* name,
                     const std::vector<const char*>& components) {
  OfxPropertySetHandle handle = nullptr;
  const OfxStatus status = Suites().effect->clipDefine(effect, name, &handle);
  if (status != kOfxStatOK || !handle) return status == kOfxStatOK ? kOfxStatFailed : status;
  const Props clip(handle);
  clip.SetStrings(kOfxImageEffectPropSupportedComponents, components);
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
  if (status == kOfxStatOK && !*handle) return kOfxStatFailed;
  return status;
}

OfxStatus DefineControl(OfxParamSetHandle params, const bridge::ControlSpec& control) {
  const bool choice = control.kind == bridge::ControlKind::kChoice;
  OfxPropertySetHandle handle = nullptr;
  const std::string name = ParamNameOf(control.name);
  const OfxStatus status = DefineParam(params, choice ? kOfxParamTypeChoice : kOfxParamTypeDouble,
                                       name.c_str(), &handle);
  if (status != kOfxStatOK) return status;
  const Props param(handle);
  param.Set(kOfxPropLabel, control.name);
  param.Set(kOfxParamPropScriptName, name);
  param.Set(kOfxParamPropAnimates, 1);
  if (control.integrated)
    param.Set(kOfxParamPropCacheInvalidation, kOfxParamInvalidateValueChangeToEnd);
  if (choice) {
    for (size_t i = 0; i < control.choices.size(); ++i)
      param.Set(kOfxParamPropChoiceOption, control.choices[i], int(i));
    param.Set(kOfxParamPropDefault, int(control.default_value) - 1);  // OpenFX counts from 0
    return kOfxStatOK;
  }
  param.Set(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
  param.Set(kOfxParamPropDefault, control.default_value);
  param.Set(kOfxParamPropMin, control.valid_min);
  param.Set(kOfxParamPropMax, control.valid_max);
  param.Set(kOfxParamPropDisplayMin, control.slider_min);
  param.Set(kOfxParamPropDisplayMax, control.slider_max);
  param.Set(kOfxParamPropDigits, control.decimals);
  param.Set(kOfxParamPropIncrement, control.decimals > 0 ? 0.1 : 1.0);
  return kOfxStatOK;
}

OfxStatus DefineShutter(OfxParamSetHandle params) {
  OfxPropertySetHandle handle = nullptr;
  const OfxStatus status = DefineParam(params, kOfxParamTypeDouble, kShutterParam, &handle);
  if (status != kOfxStatOK) return status;
  const Props param(handle);
  param.Set(kOfxPropLabel, "Shutter Angle");
  param.Set(kOfxParamPropScriptName, kShutterParam);
  param.Set(kOfxParamPropHint,
            "Motion blur: the shutter angle in degrees (0 is none, 180 half a frame)");
  param.Set(kOfxParamPropAnimates, 1);
  param.Set(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
  param.Set(kOfxParamPropDefault, 0.0);
  param.Set(kOfxParamPropMin, 0.0);
  param.Set(kOfxParamPropMax, bridge::kMaxShutterDegrees);
  param.Set(kOfxParamPropDisplayMin, 0.0);
  param.Set(kOfxParamPropDisplayMax, 360.0);
  param.Set(kOfxParamPropDigits, 1);
  return kOfxStatOK;
}

}  // namespace

std::string ParamNameOf(std::string_view control_name) {
  std::string name;
  bool gap = false;
  for (const char c : control_name) {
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
  props.SetStrings(kOfxImageEffectPropSupportedPixelDepths,
                   {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf, kOfxBitDepthFloat});
  props.Set(kOfxImageEffectPropSupportsTiles, 0);
  props.Set(kOfxImageEffectPropSupportsMultiResolution, 0);
  props.Set(kOfxImageEffectPropTemporalClipAccess, 0);
  props.Set(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  props.Set(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderFullySafe);
  props.Set(kOfxImageEffectPluginPropHostFrameThreading, 0);
  // Frames in order suit the catch-up best; any order still gives the same frames.
  props.Set(kOfxImageEffectInstancePropSequentialRender, 2);
  return kOfxStatOK;
}

OfxStatus DescribeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle /*in_args*/) {
  const std::vector<bridge::ControlSpec>& controls = bridge::LinkedControls();
  OfxStatus status =
      DefineClip(effect, kOfxImageEffectSimpleSourceClipName,
                 {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha});
  if (status == kOfxStatOK)
    status = DefineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
  if (status != kOfxStatOK) return status;
  OfxParamSetHandle params = nullptr;
  status = Suites().effect->getParamSet(effect, &params);
  if (status != kOfxStatOK) return status;
  for (const bridge::ControlSpec& control : controls) {
    status = DefineControl(params, control);
    if (status != kOfxStatOK) return status;
  }
  return DefineShutter(params);
}

}  // namespace spumora::ofx
