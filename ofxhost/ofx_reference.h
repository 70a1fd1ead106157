// The OpenFX interface as the test host knows it, transcribed from the published programming
// reference on its own, never from the bundle's ofx/ofx_api.h: the records, the four suites'
// members in the reference's order, status codes, and every name and enumerated value the host
// answers for. The host refuses a property not listed here and a value outside a listed set, so a
// name mistyped on either side fails the tests instead of being read the same wrong way twice.
#pragma once

#ifdef kOfxPropLabel
#error "the test host spells the OpenFX interface on its own: do not include ofx/ofx_api.h with it"
#endif

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ofxref {

using OfxStatus = int;
using OfxTime = double;
using OfxPropertySetHandle = struct OfxPropertySetStruct*;
using OfxImageEffectHandle = struct OfxImageEffectStruct*;
using OfxImageClipHandle = struct OfxImageClipStruct*;
using OfxParamSetHandle = struct OfxParamSetStruct*;
using OfxParamHandle = struct OfxParamStruct*;
using OfxImageMemoryHandle = struct OfxImageMemoryStruct*;

// Two opposite corners, not a corner and a size: the width is x2 - x1 and the height y2 - y1. It
// crosses the binary boundary by pointer, so the four doubles must keep this order.
struct OfxRectD {
  double x1, y1, x2, y2;
};
// A pair of times in this interface; paramCopy takes one by pointer.
struct OfxRangeD {
  double min, max;
};

// The plug-in gets this record through OfxPlugin::setHost and keeps using it later, so the host's
// object has to outlive the plug-in's use of it.
struct OfxHost {
  OfxPropertySetHandle host;
  // The result is untyped: the caller casts it to the suite struct that belongs to the name and
  // version it asked for. Nothing checks that cast, so a wrong pairing compiles and then calls
  // through the wrong members.
  const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
};

using OfxPluginEntryPoint = OfxStatus(const char* action, const void* handle,
                                      OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

// The bundle returns a pointer to its own record from OfxGetPlugin, and the host reads it through
// this declaration. Both sides must agree on the order and type of each member; g_plugin in
// plugin.cpp is filled in the same order by position.
struct OfxPlugin {
  // Says which plug-in API the entry speaks; the effects API is named by kOfxImageEffectPluginApi.
  const char* pluginApi;
  int apiVersion;
  const char* pluginIdentifier;
  // Unsigned, which is why g_plugin converts its identity constants explicitly: braces would
  // refuse a narrowing conversion from a signed value that is not a constant.
  unsigned int pluginVersionMajor;
  unsigned int pluginVersionMinor;
  // Has to be called before the first action, since the load action fetches its suites from the
  // host given here.
  void (*setHost)(OfxHost* host);
  // OfxPluginEntryPoint names a function type, not a pointer type, hence the star. The handle
  // arrives as const void*, and the plug-in casts the const away to get its effect handle back.
  OfxPluginEntryPoint* mainEntry;
};

// The suite functions report success with this one value, and callers such as EffectProps in
// plugin.cpp treat any other as failure. An out argument should be read only after it.
inline constexpr OfxStatus kOfxStatOK = 0;
// The plug-in's answer when a std::exception other than bad_alloc ends an action, after it has
// tried to post a message.
inline constexpr OfxStatus kOfxStatFailed = 1;
inline constexpr OfxStatus kOfxStatErrFatal = 2;
// The plug-in answers this for a null action name and for a thrown object that does not derive
// from std::exception.
inline constexpr OfxStatus kOfxStatErrUnknown = 3;
// The plug-in's answer to actions that come before a successful load, after a failed one or after
// unload. Load itself is tested first, so loading again is still possible.
inline constexpr OfxStatus kOfxStatErrMissingHostFeature = 4;
inline constexpr OfxStatus kOfxStatErrUnsupported = 5;
inline constexpr OfxStatus kOfxStatErrExists = 6;
inline constexpr OfxStatus kOfxStatErrFormat = 7;
// A bad_alloc thrown inside an action reaches the host as this code, without a message being
// built.
inline constexpr OfxStatus kOfxStatErrMemory = 8;
// The plug-in answers this to render, regions of interest, instance changed and purge when the
// effect carries no instance pointer, for example after it was destroyed.
inline constexpr OfxStatus kOfxStatErrBadHandle = 9;
inline constexpr OfxStatus kOfxStatErrBadIndex = 10;
inline constexpr OfxStatus kOfxStatErrValue = 11;
// From here the codes are replies and not errors, so a host that took each non-zero result as a
// failure would misread them.
inline constexpr OfxStatus kOfxStatReplyYes = 12;
inline constexpr OfxStatus kOfxStatReplyNo = 13;
// Leaves the work to the host's own behaviour. The plug-in's Dispatch returns it for actions it
// has no branch for, so it is also what a newly added action gets.
inline constexpr OfxStatus kOfxStatReplyDefault = 14;

// The plug-in calls through this table by member position. Moving, adding or dropping a member
// before the end shifts those after it, and the plug-in would call another function without a
// compile error. The int after the name is an element index in the single-value calls and an
// element count in the N calls.
struct OfxPropertySuiteV1 {
  // Stores the address only, and whoever set it keeps ownership. The plug-in keeps its instance
  // this way: it deletes the object itself and then sets the property to null.
  OfxStatus (*propSetPointer)(OfxPropertySetHandle, const char*, int, void*);
  OfxStatus (*propSetString)(OfxPropertySetHandle, const char*, int, const char*);
  OfxStatus (*propSetDouble)(OfxPropertySetHandle, const char*, int, double);
  OfxStatus (*propSetInt)(OfxPropertySetHandle, const char*, int, int);
  // The array is read-only here but the pointers in it are not, which matches the plain void* of
  // the single-value setter.
  OfxStatus (*propSetPointerN)(OfxPropertySetHandle, const char*, int, void* const*);
  OfxStatus (*propSetStringN)(OfxPropertySetHandle, const char*, int, const char* const*);
  OfxStatus (*propSetDoubleN)(OfxPropertySetHandle, const char*, int, const double*);
  OfxStatus (*propSetIntN)(OfxPropertySetHandle, const char*, int, const int*);
  OfxStatus (*propGetPointer)(OfxPropertySetHandle, const char*, int, void**);
  // Hands out a pointer instead of filling a buffer. The text belongs to the host, so the caller
  // must not free it and should copy what it wants to keep.
  OfxStatus (*propGetString)(OfxPropertySetHandle, const char*, int, char**);
  OfxStatus (*propGetDouble)(OfxPropertySetHandle, const char*, int, double*);
  OfxStatus (*propGetInt)(OfxPropertySetHandle, const char*, int, int*);
  // The caller supplies the array and must give it room for as many elements as it asks for; the
  // signature cannot check this.
  OfxStatus (*propGetPointerN)(OfxPropertySetHandle, const char*, int, void**);
  OfxStatus (*propGetStringN)(OfxPropertySetHandle, const char*, int, char**);
  OfxStatus (*propGetDoubleN)(OfxPropertySetHandle, const char*, int, double*);
  OfxStatus (*propGetIntN)(OfxPropertySetHandle, const char*, int, int*);
  OfxStatus (*propReset)(OfxPropertySetHandle, const char*);
  // Gives the number of elements a property holds, which bounds the index and the count in the
  // calls above.
  OfxStatus (*propGetDimension)(OfxPropertySetHandle, const char*, int*);
};

// The same rule of fixed order holds for this table. Handles are pointers to distinct incomplete
// structs, so mixing up a clip and an effect is a compile error, while their contents stay hidden.
struct OfxImageEffectSuiteV1 {
  OfxStatus (*getPropertySet)(OfxImageEffectHandle, OfxPropertySetHandle*);
  OfxStatus (*getParamSet)(OfxImageEffectHandle, OfxParamSetHandle*);
  OfxStatus (*clipDefine)(OfxImageEffectHandle, const char*, OfxPropertySetHandle*);
  // Gives the clip and its property set in one call. OutputPremultiplication in plugin.cpp needs
  // only the second and reads the Source's state from it.
  OfxStatus (*clipGetHandle)(OfxImageEffectHandle, const char*, OfxImageClipHandle*,
                             OfxPropertySetHandle*);
  OfxStatus (*clipGetPropertySet)(OfxImageClipHandle, OfxPropertySetHandle*);
  // An image is itself a property set: the pixel address, bounds and row bytes are read from it as
  // properties. Each image fetched has to be given back through clipReleaseImage, on failure paths
  // too.
  OfxStatus (*clipGetImage)(OfxImageClipHandle, OfxTime, const OfxRectD*, OfxPropertySetHandle*);
  // Takes the image's property set, not the clip. Pixel addresses read from that set must not be
  // used afterwards.
  OfxStatus (*clipReleaseImage)(OfxPropertySetHandle);
  OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle, OfxTime, OfxRectD*);
  // The one member here that returns a plain int and not a status: non-zero asks the render to
  // stop, so comparing it with kOfxStatOK would mislead.
  int (*abort)(OfxImageEffectHandle);
  // Yields a handle and not an address. The address comes from imageMemoryLock and may be used
  // until the matching unlock.
  OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*);
  OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle);
  OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle, void**);
  OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle);
};

// Parameters are defined on a parameter set while describing, and read through handles on an
// instance. The value calls are variadic, so the compiler cannot check what is passed for the
// value.
struct OfxParameterSuiteV1 {
  // The type comes before the name and both are const char*, so swapped arguments compile.
  // IsParamType tells which types are offered.
  OfxStatus (*paramDefine)(OfxParamSetHandle, const char* type, const char* name,
                           OfxPropertySetHandle*);
  OfxStatus (*paramGetHandle)(OfxParamSetHandle, const char*, OfxParamHandle*,
                              OfxPropertySetHandle*);
  OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle, OfxPropertySetHandle*);
  OfxStatus (*paramGetPropertySet)(OfxParamHandle, OfxPropertySetHandle*);
  // Takes pointers to receive the value, of the type the parameter has: double* for a double, int*
  // for an integer, boolean or choice. A float* or bool* here would compile and corrupt memory.
  OfxStatus (*paramGetValue)(OfxParamHandle, ...);
  // The time must be passed as a double, which the named parameter ensures; what follows it is
  // unchecked, as in paramGetValue.
  OfxStatus (*paramGetValueAtTime)(OfxParamHandle, OfxTime, ...);
  OfxStatus (*paramGetDerivative)(OfxParamHandle, OfxTime, ...);
  OfxStatus (*paramGetIntegral)(OfxParamHandle, OfxTime, OfxTime, ...);
  // Takes the values themselves, not pointers, unlike the getters. Default promotion turns a float
  // into a double, so the receiver has to read a double.
  OfxStatus (*paramSetValue)(OfxParamHandle, ...);
  OfxStatus (*paramSetValueAtTime)(OfxParamHandle, OfxTime, ...);
  OfxStatus (*paramGetNumKeys)(OfxParamHandle, unsigned int*);
  OfxStatus (*paramGetKeyTime)(OfxParamHandle, unsigned int, OfxTime*);
  OfxStatus (*paramGetKeyIndex)(OfxParamHandle, OfxTime, int, int*);
  OfxStatus (*paramDeleteKey)(OfxParamHandle, OfxTime);
  OfxStatus (*paramDeleteAllKeys)(OfxParamHandle);
  // The destination comes first and the source second. Both have the same type, so the compiler
  // does not notice a swap.
  OfxStatus (*paramCopy)(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*);
  // Opens a group of changes that paramEditEnd on the same set closes, so the calls have to be
  // paired.
  OfxStatus (*paramEditBegin)(OfxParamSetHandle, const char*);
  OfxStatus (*paramEditEnd)(OfxParamSetHandle);
};

// The format works as in printf. Text from elsewhere, such as an exception's message, belongs in
// an argument behind "%s", or a percent sign in it would be read as a conversion.
struct OfxMessageSuiteV1 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId,
                       const char* format, ...);
};

// The plug-in API and the suites.
inline constexpr char kOfxImageEffectPluginApi[] = "OfxImageEffectPluginAPI";
// The name carries no version: OfxPropertySuiteV1 is what fetchSuite gives for this text together
// with version 1.
inline constexpr char kOfxPropertySuite[] = "OfxPropertySuite";
inline constexpr char kOfxImageEffectSuite[] = "OfxImageEffectSuite";
inline constexpr char kOfxParameterSuite[] = "OfxParameterSuite";
inline constexpr char kOfxMessageSuite[] = "OfxMessageSuite";

// Actions.
inline constexpr char kOfxActionLoad[] = "OfxActionLoad";
inline constexpr char kOfxActionDescribe[] = "OfxActionDescribe";
// The plug-in only clears its loaded flag here and keeps its suites, so a render still under way
// can finish.
inline constexpr char kOfxActionUnload[] = "OfxActionUnload";
inline constexpr char kOfxActionPurgeCaches[] = "OfxActionPurgeCaches";
// The plug-in allocates its instance here and stores the pointer in the effect's
// kOfxPropInstanceData; later instance actions find it there.
inline constexpr char kOfxActionCreateInstance[] = "OfxActionCreateInstance";
// Needs no earlier success: deleting a null instance does nothing, and the plug-in still answers
// kOfxStatOK.
inline constexpr char kOfxActionDestroyInstance[] = "OfxActionDestroyInstance";
// The plug-in passes this to its instance and still replies kOfxStatReplyDefault, so that reply
// does not mean the action was ignored.
inline constexpr char kOfxActionInstanceChanged[] = "OfxActionInstanceChanged";
inline constexpr char kOfxActionBeginInstanceChanged[] = "OfxActionBeginInstanceChanged";
inline constexpr char kOfxActionEndInstanceChanged[] = "OfxActionEndInstanceChanged";
inline constexpr char kOfxImageEffectActionDescribeInContext[] =
    "OfxImageEffectActionDescribeInContext";
// Answered through the out arguments: the plug-in asks for RGBA on Source and Output, names the
// output's premultiplication and marks the frames as varying.
inline constexpr char kOfxImageEffectActionGetClipPreferences[] =
    "OfxImageEffectActionGetClipPreferences";
inline constexpr char kOfxImageEffectActionGetRegionOfDefinition[] =
    "OfxImageEffectActionGetRegionOfDefinition";
inline constexpr char kOfxImageEffectActionGetRegionsOfInterest[] =
    "OfxImageEffectActionGetRegionsOfInterest";
inline constexpr char kOfxImageEffectActionIsIdentity[] = "OfxImageEffectActionIsIdentity";
inline constexpr char kOfxImageEffectActionRender[] = "OfxImageEffectActionRender";
// The plug-in answers this and the end action with kOfxStatOK without looking up an instance.
inline constexpr char kOfxImageEffectActionBeginSequenceRender[] =
    "OfxImageEffectActionBeginSequenceRender";
inline constexpr char kOfxImageEffectActionEndSequenceRender[] =
    "OfxImageEffectActionEndSequenceRender";

// Properties.
inline constexpr char kOfxPropAPIVersion[] = "OfxPropAPIVersion";
inline constexpr char kOfxPropTime[] = "OfxPropTime";
inline constexpr char kOfxPropIsInteractive[] = "OfxPropIsInteractive";
// Belongs to the plug-in: the host keeps the pointer but can know nothing about what it points to.
inline constexpr char kOfxPropInstanceData[] = "OfxPropInstanceData";
inline constexpr char kOfxPropType[] = "OfxPropType";
inline constexpr char kOfxPropName[] = "OfxPropName";
inline constexpr char kOfxPropVersion[] = "OfxPropVersion";
inline constexpr char kOfxPropVersionLabel[] = "OfxPropVersionLabel";
inline constexpr char kOfxPropPluginDescription[] = "OfxPropPluginDescription";
inline constexpr char kOfxPropLabel[] = "OfxPropLabel";
inline constexpr char kOfxPropIcon[] = "OfxPropIcon";
inline constexpr char kOfxPropShortLabel[] = "OfxPropShortLabel";
inline constexpr char kOfxPropLongLabel[] = "OfxPropLongLabel";
inline constexpr char kOfxPropChangeReason[] = "OfxPropChangeReason";
inline constexpr char kOfxImageEffectPluginPropGrouping[] = "OfxImageEffectPluginPropGrouping";
inline constexpr char kOfxImageEffectPropSupportedContexts[] =
    "OfxImageEffectPropSupportedContexts";
inline constexpr char kOfxImageEffectPropSupportedPixelDepths[] =
    "OfxImageEffectPropSupportedPixelDepths";
inline constexpr char kOfxImageEffectPropSupportedComponents[] =
    "OfxImageEffectPropSupportedComponents";
inline constexpr char kOfxImageEffectPropSupportsTiles[] = "OfxImageEffectPropSupportsTiles";
inline constexpr char kOfxImageEffectPropSupportsMultiResolution[] =
    "OfxImageEffectPropSupportsMultiResolution";
inline constexpr char kOfxImageEffectPropTemporalClipAccess[] =
    "OfxImageEffectPropTemporalClipAccess";
// The text has no "Supports", though the constant has it and the PARs property below has it in
// both. The text is what the two sides compare, so it must not be made to match the constant.
inline constexpr char kOfxImageEffectPropSupportsMultipleClipDepths[] =
    "OfxImageEffectPropMultipleClipDepths";
inline constexpr char kOfxImageEffectPropSupportsMultipleClipPARs[] =
    "OfxImageEffectPropSupportsMultipleClipPARs";
inline constexpr char kOfxImageEffectPluginRenderThreadSafety[] =
    "OfxImageEffectPluginRenderThreadSafety";
inline constexpr char kOfxImageEffectPluginPropHostFrameThreading[] =
    "OfxImageEffectPluginPropHostFrameThreading";
inline constexpr char kOfxImageEffectPluginPropSingleInstance[] =
    "OfxImageEffectPluginPropSingleInstance";
// An integer and not a yes or no: the plug-in sets it to 2 on each new instance.
inline constexpr char kOfxImageEffectInstancePropSequentialRender[] =
    "OfxImageEffectInstancePropSequentialRender";
inline constexpr char kOfxImageEffectPropContext[] = "OfxImageEffectPropContext";
inline constexpr char kOfxImageEffectPropFrameRate[] = "OfxImageEffectPropFrameRate";
// Here too constant and text differ: "Project" is in the constant only.
inline constexpr char kOfxImageEffectPropProjectPixelAspectRatio[] =
    "OfxImageEffectPropPixelAspectRatio";
inline constexpr char kOfxImageEffectPropRenderScale[] = "OfxImageEffectPropRenderScale";
inline constexpr char kOfxImageEffectPropRenderWindow[] = "OfxImageEffectPropRenderWindow";
inline constexpr char kOfxImageEffectPropRenderQualityDraft[] =
    "OfxImageEffectPropRenderQualityDraft";
inline constexpr char kOfxImageEffectPropFieldToRender[] = "OfxImageEffectPropFieldToRender";
inline constexpr char kOfxImageEffectPropFrameRange[] = "OfxImageEffectPropFrameRange";
inline constexpr char kOfxImageEffectPropFrameStep[] = "OfxImageEffectPropFrameStep";
inline constexpr char kOfxImageEffectPropRegionOfDefinition[] =
    "OfxImageEffectPropRegionOfDefinition";
inline constexpr char kOfxImageEffectPropPixelDepth[] = "OfxImageEffectPropPixelDepth";
inline constexpr char kOfxImageEffectPropComponents[] = "OfxImageEffectPropComponents";
// Used in two places with one set of values: on a clip it tells the state of its pixels, and in
// the clip preferences' out arguments it sets the state of the output.
inline constexpr char kOfxImageEffectPropPreMultiplication[] =
    "OfxImageEffectPropPreMultiplication";
// This name has no "Prop" in it, in the constant or in the text.
inline constexpr char kOfxImageEffectFrameVarying[] = "OfxImageEffectFrameVarying";
inline constexpr char kOfxImageEffectPropSequentialRenderStatus[] =
    "OfxImageEffectPropSequentialRenderStatus";
inline constexpr char kOfxImageEffectPropInteractiveRenderStatus[] =
    "OfxImageEffectPropInteractiveRenderStatus";
inline constexpr char kOfxImageClipPropConnected[] = "OfxImageClipPropConnected";
inline constexpr char kOfxImageClipPropOptional[] = "OfxImageClipPropOptional";
inline constexpr char kOfxImageClipPropIsMask[] = "OfxImageClipPropIsMask";
inline constexpr char kOfxImageClipPropFieldOrder[] = "OfxImageClipPropFieldOrder";
inline constexpr char kOfxImagePropData[] = "OfxImagePropData";
inline constexpr char kOfxImagePropBounds[] = "OfxImagePropBounds";
inline constexpr char kOfxImagePropRegionOfDefinition[] = "OfxImagePropRegionOfDefinition";
// The distance in bytes from one row to the next. It can be more than the width times the pixel
// size, or negative, so rows must be stepped by it.
inline constexpr char kOfxImagePropRowBytes[] = "OfxImagePropRowBytes";
inline constexpr char kOfxImagePropPixelAspectRatio[] = "OfxImagePropPixelAspectRatio";
inline constexpr char kOfxImagePropField[] = "OfxImagePropField";
inline constexpr char kOfxImagePropUniqueIdentifier[] = "OfxImagePropUniqueIdentifier";
// The clip preferences' and regions of interest's names: each is this prefix and a clip's name.
inline constexpr char kOfxImageClipPropComponents_[] = "OfxImageClipPropComponents_";
// The closing underscore is part of the text: with "Source" it gives
// "OfxImageClipPropDepth_Source". The prefix alone is not a known property.
inline constexpr char kOfxImageClipPropDepth_[] = "OfxImageClipPropDepth_";
inline constexpr char kOfxImageClipPropPAR_[] = "OfxImageClipPropPAR_";
inline constexpr char kOfxImageClipPropRoI_[] = "OfxImageClipPropRoI_";
// Parameters' properties.
inline constexpr char kOfxParamPropType[] = "OfxParamPropType";
inline constexpr char kOfxParamPropAnimates[] = "OfxParamPropAnimates";
inline constexpr char kOfxParamPropIsAnimating[] = "OfxParamPropIsAnimating";
inline constexpr char kOfxParamPropPluginMayWrite[] = "OfxParamPropPluginMayWrite";
// The interface spells this word with an "a", and the text has to keep that spelling to match.
inline constexpr char kOfxParamPropPersistant[] = "OfxParamPropPersistant";
inline constexpr char kOfxParamPropEvaluateOnChange[] = "OfxParamPropEvaluateOnChange";
inline constexpr char kOfxParamPropSecret[] = "OfxParamPropSecret";
inline constexpr char kOfxParamPropScriptName[] = "OfxParamPropScriptName";
inline constexpr char kOfxParamPropCacheInvalidation[] = "OfxParamPropCacheInvalidation";
inline constexpr char kOfxParamPropHint[] = "OfxParamPropHint";
inline constexpr char kOfxParamPropDefault[] = "OfxParamPropDefault";
inline constexpr char kOfxParamPropDoubleType[] = "OfxParamPropDoubleType";
inline constexpr char kOfxParamPropParent[] = "OfxParamPropParent";
inline constexpr char kOfxParamPropEnabled[] = "OfxParamPropEnabled";
// Holds one label per element, and the element's index is the value the choice parameter takes.
inline constexpr char kOfxParamPropChoiceOption[] = "OfxParamPropChoiceOption";
inline constexpr char kOfxParamPropMin[] = "OfxParamPropMin";
inline constexpr char kOfxParamPropMax[] = "OfxParamPropMax";
// The display limits shape the control the user sees, while kOfxParamPropMin and kOfxParamPropMax
// limit the value itself.
inline constexpr char kOfxParamPropDisplayMin[] = "OfxParamPropDisplayMin";
inline constexpr char kOfxParamPropDisplayMax[] = "OfxParamPropDisplayMax";
inline constexpr char kOfxParamPropIncrement[] = "OfxParamPropIncrement";
inline constexpr char kOfxParamPropDigits[] = "OfxParamPropDigits";

// Enumerated values.
inline constexpr char kOfxImageEffectContextGenerator[] = "OfxImageEffectContextGenerator";
inline constexpr char kOfxImageEffectContextFilter[] = "OfxImageEffectContextFilter";
inline constexpr char kOfxImageEffectContextTransition[] = "OfxImageEffectContextTransition";
inline constexpr char kOfxImageEffectContextPaint[] = "OfxImageEffectContextPaint";
inline constexpr char kOfxImageEffectContextGeneral[] = "OfxImageEffectContextGeneral";
inline constexpr char kOfxImageEffectContextRetimer[] = "OfxImageEffectContextRetimer";
inline constexpr char kOfxImageEffectRenderUnsafe[] = "OfxImageEffectRenderUnsafe";
inline constexpr char kOfxImageEffectRenderInstanceSafe[] = "OfxImageEffectRenderInstanceSafe";
inline constexpr char kOfxImageEffectRenderFullySafe[] = "OfxImageEffectRenderFullySafe";
inline constexpr char kOfxBitDepthNone[] = "OfxBitDepthNone";
inline constexpr char kOfxBitDepthByte[] = "OfxBitDepthByte";
inline constexpr char kOfxBitDepthShort[] = "OfxBitDepthShort";
inline constexpr char kOfxBitDepthHalf[] = "OfxBitDepthHalf";
inline constexpr char kOfxBitDepthFloat[] = "OfxBitDepthFloat";
inline constexpr char kOfxImageComponentNone[] = "OfxImageComponentNone";
inline constexpr char kOfxImageComponentRGBA[] = "OfxImageComponentRGBA";
inline constexpr char kOfxImageComponentRGB[] = "OfxImageComponentRGB";
inline constexpr char kOfxImageComponentAlpha[] = "OfxImageComponentAlpha";
inline constexpr char kOfxImageOpaque[] = "OfxImageOpaque";
// The text says "AlphaPremultiplied", with a small "m", where the constant says "PreMultiplied".
// Comparison is by exact case, so the text cannot be worked out from the constant.
inline constexpr char kOfxImagePreMultiplied[] = "OfxImageAlphaPremultiplied";
inline constexpr char kOfxImageUnPreMultiplied[] = "OfxImageAlphaUnPremultiplied";
// The field values drop "Image" from the text: kOfxImageFieldNone is "OfxFieldNone".
inline constexpr char kOfxImageFieldNone[] = "OfxFieldNone";
inline constexpr char kOfxImageFieldLower[] = "OfxFieldLower";
inline constexpr char kOfxImageFieldUpper[] = "OfxFieldUpper";
inline constexpr char kOfxImageFieldBoth[] = "OfxFieldBoth";
inline constexpr char kOfxImageFieldSingle[] = "OfxFieldSingle";
inline constexpr char kOfxImageFieldDoubled[] = "OfxFieldDoubled";
// Serves both as the clip's name in clipGetHandle and as the ending of the prefixed clip
// properties.
inline constexpr char kOfxImageEffectSimpleSourceClipName[] = "Source";
inline constexpr char kOfxImageEffectOutputClipName[] = "Output";
inline constexpr char kOfxTypeParameter[] = "OfxTypeParameter";
// A value of kOfxPropChangeReason, which takes any text in the host's table, so IsPublishedValue
// does not check it.
inline constexpr char kOfxChangeUserEdited[] = "OfxChangeUserEdited";
inline constexpr char kOfxChangeTime[] = "OfxChangeTime";
inline constexpr char kOfxParamTypeInteger[] = "OfxParamTypeInteger";
inline constexpr char kOfxParamTypeDouble[] = "OfxParamTypeDouble";
inline constexpr char kOfxParamTypeBoolean[] = "OfxParamTypeBoolean";
inline constexpr char kOfxParamTypeChoice[] = "OfxParamTypeChoice";
// Groups and pages arrange other parameters and hold no value, so the value calls of the parameter
// suite do not apply to them.
inline constexpr char kOfxParamTypeGroup[] = "OfxParamTypeGroup";
inline constexpr char kOfxParamTypePage[] = "OfxParamTypePage";
inline constexpr char kOfxParamInvalidateValueChange[] = "OfxParamInvalidateValueChange";
inline constexpr char kOfxParamInvalidateValueChangeToEnd[] = "OfxParamInvalidateValueChangeToEnd";
inline constexpr char kOfxParamInvalidateAll[] = "OfxParamInvalidateAll";
inline constexpr char kOfxParamDoubleTypePlain[] = "OfxParamDoubleTypePlain";
inline constexpr char kOfxParamDoubleTypeScale[] = "OfxParamDoubleTypeScale";
inline constexpr char kOfxParamDoubleTypeAngle[] = "OfxParamDoubleTypeAngle";
inline constexpr char kOfxParamDoubleTypeTime[] = "OfxParamDoubleTypeTime";
inline constexpr char kOfxParamDoubleTypeAbsoluteTime[] = "OfxParamDoubleTypeAbsoluteTime";
inline constexpr char kOfxMessageFatal[] = "OfxMessageFatal";
inline constexpr char kOfxMessageError[] = "OfxMessageError";
inline constexpr char kOfxMessageWarning[] = "OfxMessageWarning";
inline constexpr char kOfxMessageMessage[] = "OfxMessageMessage";
inline constexpr char kOfxMessageLog[] = "OfxMessageLog";

// Whether the host knows the property `name` (prefixed clip names with the clip's name after the
// prefix), and, for a property whose values form a published set, whether `value` is in it.
bool IsKnownProperty(std::string_view name);
// Also true when the name itself is unknown, so ask IsKnownProperty first.
bool IsPublishedValue(std::string_view name, std::string_view value);
// The published set of the property's values; empty for a property that takes any string.
const std::vector<std::string_view>& PublishedValues(std::string_view name);
// The parameter types this host offers (a subset of the published ones), and the message types.
bool IsParamType(std::string_view type);
bool IsMessageType(std::string_view type);

}  // namespace ofxref
