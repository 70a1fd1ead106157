/*
 * Decides which OpenFX strings the test host accepts: property names, property values, parameter
 * types and message types. The property questions all go through ValuesOf, which looks a name up
 * in the Known() map, then tries the prefixed clip names, and returns a pointer to that property's
 * value set. A null pointer means the name is unknown, while a pointer to the empty kAnyValue
 * means the name is known and its value is free; the two must stay apart. The tables do not change
 * once built, and strings are compared by text, not by address.
 */
#include "ofx_reference.h"

#include <algorithm>
#include <map>

namespace ofxref {
namespace {

using Values = std::vector<std::string_view>;

// The entries are views of the header's constexpr arrays, which live for the whole run. Known()
// stores the addresses of these sets, not copies, so they have to stay objects of static lifetime.
const Values kContexts = {kOfxImageEffectContextGenerator,  kOfxImageEffectContextFilter,
                          kOfxImageEffectContextTransition, kOfxImageEffectContextPaint,
                          kOfxImageEffectContextGeneral,    kOfxImageEffectContextRetimer};
const Values kDepths = {kOfxBitDepthNone, kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf,
                        kOfxBitDepthFloat};
const Values kComponents = {kOfxImageComponentNone, kOfxImageComponentRGBA, kOfxImageComponentRGB,
                            kOfxImageComponentAlpha};
const Values kPremultiplications = {kOfxImageOpaque, kOfxImagePreMultiplied,
                                    kOfxImageUnPreMultiplied};
const Values kFieldOrders = {kOfxImageFieldNone, kOfxImageFieldLower,  kOfxImageFieldUpper,
                             kOfxImageFieldBoth, kOfxImageFieldSingle, kOfxImageFieldDoubled};
const Values kThreadSafeties = {kOfxImageEffectRenderUnsafe, kOfxImageEffectRenderInstanceSafe,
                                kOfxImageEffectRenderFullySafe};
const Values kInvalidations = {kOfxParamInvalidateValueChange, kOfxParamInvalidateValueChangeToEnd,
                               kOfxParamInvalidateAll};
const Values kDoubleTypes = {kOfxParamDoubleTypePlain, kOfxParamDoubleTypeScale,
                             kOfxParamDoubleTypeAngle, kOfxParamDoubleTypeTime,
                             kOfxParamDoubleTypeAbsoluteTime};
// Its address marks a known property with unchecked values. It must stay empty, because
// IsPublishedValue reads emptiness as leave to accept.
const Values kAnyValue = {};

// Every property the host answers for, with the set its values come from (none: any value).
const std::map<std::string_view, const Values*>& Known() {
  // Built on the first call and not deleted, so the map outlives static destruction at exit. Keys
  // compare by text: two constants with the same text would share one entry, and the first listed
  // would win.
  static const auto* const known = new std::map<std::string_view, const Values*>{
      {kOfxPropAPIVersion, &kAnyValue},
      {kOfxPropTime, &kAnyValue},
      {kOfxPropIsInteractive, &kAnyValue},
      {kOfxPropInstanceData, &kAnyValue},
      {kOfxPropType, &kAnyValue},
      {kOfxPropName, &kAnyValue},
      {kOfxPropVersion, &kAnyValue},
      {kOfxPropVersionLabel, &kAnyValue},
      {kOfxPropPluginDescription, &kAnyValue},
      {kOfxPropLabel, &kAnyValue},
      {kOfxPropIcon, &kAnyValue},
      {kOfxPropShortLabel, &kAnyValue},
      {kOfxPropLongLabel, &kAnyValue},
      {kOfxPropChangeReason, &kAnyValue},
      {kOfxImageEffectPluginPropGrouping, &kAnyValue},
      {kOfxImageEffectPropSupportedContexts, &kContexts},
      {kOfxImageEffectPropSupportedPixelDepths, &kDepths},
      {kOfxImageEffectPropSupportedComponents, &kComponents},
      {kOfxImageEffectPropSupportsTiles, &kAnyValue},
      {kOfxImageEffectPropSupportsMultiResolution, &kAnyValue},
      {kOfxImageEffectPropTemporalClipAccess, &kAnyValue},
      {kOfxImageEffectPropSupportsMultipleClipDepths, &kAnyValue},
      {kOfxImageEffectPropSupportsMultipleClipPARs, &kAnyValue},
      {kOfxImageEffectPluginRenderThreadSafety, &kThreadSafeties},
      {kOfxImageEffectPluginPropHostFrameThreading, &kAnyValue},
      {kOfxImageEffectPluginPropSingleInstance, &kAnyValue},
      {kOfxImageEffectInstancePropSequentialRender, &kAnyValue},
      {kOfxImageEffectPropContext, &kContexts},
      {kOfxImageEffectPropFrameRate, &kAnyValue},
      {kOfxImageEffectPropProjectPixelAspectRatio, &kAnyValue},
      {kOfxImageEffectPropRenderScale, &kAnyValue},
      {kOfxImageEffectPropRenderWindow, &kAnyValue},
      {kOfxImageEffectPropRenderQualityDraft, &kAnyValue},
      {kOfxImageEffectPropFieldToRender, &kFieldOrders},
      {kOfxImageEffectPropFrameRange, &kAnyValue},
      {kOfxImageEffectPropFrameStep, &kAnyValue},
      {kOfxImageEffectPropRegionOfDefinition, &kAnyValue},
      {kOfxImageEffectPropPixelDepth, &kDepths},
      {kOfxImageEffectPropComponents, &kComponents},
      {kOfxImageEffectPropPreMultiplication, &kPremultiplications},
      {kOfxImageEffectFrameVarying, &kAnyValue},
      {kOfxImageEffectPropSequentialRenderStatus, &kAnyValue},
      {kOfxImageEffectPropInteractiveRenderStatus, &kAnyValue},
      {kOfxImageClipPropConnected, &kAnyValue},
      {kOfxImageClipPropOptional, &kAnyValue},
      {kOfxImageClipPropIsMask, &kAnyValue},
      {kOfxImageClipPropFieldOrder, &kFieldOrders},
      {kOfxImagePropData, &kAnyValue},
      {kOfxImagePropBounds, &kAnyValue},
      {kOfxImagePropRegionOfDefinition, &kAnyValue},
      {kOfxImagePropRowBytes, &kAnyValue},
      {kOfxImagePropPixelAspectRatio, &kAnyValue},
      {kOfxImagePropField, &kFieldOrders},
      {kOfxImagePropUniqueIdentifier, &kAnyValue},
      {kOfxParamPropType, &kAnyValue},
      {kOfxParamPropAnimates, &kAnyValue},
      {kOfxParamPropIsAnimating, &kAnyValue},
      {kOfxParamPropPluginMayWrite, &kAnyValue},
      {kOfxParamPropPersistant, &kAnyValue},
      {kOfxParamPropEvaluateOnChange, &kAnyValue},
      {kOfxParamPropSecret, &kAnyValue},
      {kOfxParamPropScriptName, &kAnyValue},
      {kOfxParamPropCacheInvalidation, &kInvalidations},
      {kOfxParamPropHint, &kAnyValue},
      {kOfxParamPropDefault, &kAnyValue},
      {kOfxParamPropDoubleType, &kDoubleTypes},
      {kOfxParamPropParent, &kAnyValue},
      {kOfxParamPropEnabled, &kAnyValue},
      {kOfxParamPropChoiceOption, &kAnyValue},
      {kOfxParamPropMin, &kAnyValue},
      {kOfxParamPropMax, &kAnyValue},
      {kOfxParamPropDisplayMin, &kAnyValue},
      {kOfxParamPropDisplayMax, &kAnyValue},
      {kOfxParamPropIncrement, &kAnyValue},
      {kOfxParamPropDigits, &kAnyValue},
  };
  return *known;
}

// The prefixed clip names and the set their values come from.
struct Prefixed {
  std::string_view prefix;
  // Must not be null: ValuesOf returns it as it is, and null there means an unknown name.
  const Values* values;
};
// No prefix here begins another, so at most one row matches a name and the order of rows does not
// matter.
const Prefixed kPrefixed[] = {{kOfxImageClipPropComponents_, &kComponents},
                              {kOfxImageClipPropDepth_, &kDepths},
                              {kOfxImageClipPropPAR_, &kAnyValue},
                              {kOfxImageClipPropRoI_, &kAnyValue}};
// With four prefixes and these two clips, eight prefixed names are known. A further clip has to be
// listed here before its names are accepted.
const std::string_view kClipNames[] = {kOfxImageEffectSimpleSourceClipName,
                                       kOfxImageEffectOutputClipName};

// For "OfxImageClipPropDepth_Source" the map has no entry, the Depth_ row matches, the rest is
// "Source", and the result is &kDepths. With "OfxImageClipPropDepth_Mask" the rest is not a listed
// clip, so the result is null.
const Values* ValuesOf(std::string_view name) {
  const auto found = Known().find(name);
  if (found != Known().end()) return found->second;
  for (const Prefixed& prefixed : kPrefixed) {
    // substr stops at the end of the view, so a name shorter than the prefix compares unequal
    // instead of reading too far.
    if (name.substr(0, prefixed.prefix.size()) != prefixed.prefix) continue;
    // The match above proves the name is at least as long as the prefix, so this substr cannot
    // throw. A bare prefix leaves an empty clip name, which is not in the list.
    const std::string_view clip = name.substr(prefixed.prefix.size());
    if (std::find(std::begin(kClipNames), std::end(kClipNames), clip) != std::end(kClipNames))
      return prefixed.values;
  }
  return nullptr;
}

}  // namespace

bool IsKnownProperty(std::string_view name) { return ValuesOf(name) != nullptr; }

// An unknown name gives the same empty set as a property with free values, so only IsKnownProperty
// tells them apart. The reference is to a static set and stays valid after the call.
const std::vector<std::string_view>& PublishedValues(std::string_view name) {
  const Values* values = ValuesOf(name);
  return values ? *values : kAnyValue;
}

// True for an unknown name as well, since its set is empty. For kOfxImageEffectPropPixelDepth,
// "OfxBitDepthByte" passes and "Byte" does not, because the full text must match.
bool IsPublishedValue(std::string_view name, std::string_view value) {
  const Values& values = PublishedValues(name);
  return values.empty() || std::find(values.begin(), values.end(), value) != values.end();
}

// Unlike the property questions, an unlisted type is plainly refused here; there is no case that
// accepts any text.
bool IsParamType(std::string_view type) {
  static const Values types = {kOfxParamTypeInteger, kOfxParamTypeDouble, kOfxParamTypeBoolean,
                               kOfxParamTypeChoice,  kOfxParamTypeGroup,  kOfxParamTypePage};
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool IsMessageType(std::string_view type) {
  // Built on the first call, and C++ makes that initialisation run once even when threads arrive
  // together.
  static const Values types = {kOfxMessageFatal, kOfxMessageError, kOfxMessageWarning,
                               kOfxMessageMessage, kOfxMessageLog};
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace ofxref
