// The part of the OpenFX C interface the bundle uses, declared from the published programming
// reference: the plug-in record, the host record, the four suites it fetches and the names and
// values of the actions, properties and status codes it reads or writes. Nothing else.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// A plain int, so any int compares with the codes below without a compiler complaint.
typedef int OfxStatus;
// Counted in frames, and may be fractional, for example 12.5 between two frames.
typedef double OfxTime;

// The handle structs are never defined here, so the plug-in can only pass the pointers back to the
// host. The separate tags let the compiler reject a clip handle where a parameter handle is
// expected.
typedef struct OfxPropertySetStruct* OfxPropertySetHandle;
typedef struct OfxImageEffectStruct* OfxImageEffectHandle;
typedef struct OfxImageClipStruct* OfxImageClipHandle;
typedef struct OfxParamSetStruct* OfxParamSetHandle;
typedef struct OfxParamStruct* OfxParamHandle;
typedef struct OfxImageMemoryStruct* OfxImageMemoryHandle;

// Pixel coordinates with x2 and y2 exclusive: x1 = 10 and x2 = 30 span 20 columns, the last being
// 29. The origin need not be 0, so subtract x1 and y1 before indexing into a buffer.
typedef struct OfxRectI {
  int x1, y1, x2, y2;
} OfxRectI;

// Used for regions in canonical coordinates, which do not change with the render scale: at scale
// 0.5 and square pixels, an x range of 0 to 1920 covers pixel columns 0 to 960.
typedef struct OfxRectD {
  double x1, y1, x2, y2;
} OfxRectD;

typedef struct OfxRangeD {
  double min, max;
} OfxRangeD;

// The host fills this in and the plug-in reads it, so member order and types must match the
// host's.
typedef struct OfxHost {
  OfxPropertySetHandle host;
  // Takes the record's own `host` member as first argument, as Fetch passes it. A null result
  // means the host has no such suite at that version.
  const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
} OfxHost;

// A function type, not a pointer type, which is why mainEntry below is declared with a star. What
// `handle` points to depends on the action, so it must be cast only after the action is known.
typedef OfxStatus(OfxPluginEntryPoint)(const char* action, const void* handle,
                                       OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

// The host reads this struct straight from the plug-in's memory, so members must not be reordered,
// added or removed, and its strings must live as long as the library stays loaded.
typedef struct OfxPlugin {
  const char* pluginApi;
  int apiVersion;
  // Hosts find the plug-in again in saved projects by this string, so changing it orphans existing
  // uses.
  const char* pluginIdentifier;
  unsigned int pluginVersionMajor;
  unsigned int pluginVersionMinor;
  // Called before the first action reaches mainEntry, so the host record is already there when the
  // suites are fetched at load.
  void (*setHost)(OfxHost* host);
  OfxPluginEntryPoint* mainEntry;
} OfxPlugin;

// Status codes.
#define kOfxStatOK 0
// Success is 0, so a status must be compared with kOfxStatOK and not used as a truth value; the
// replies 12 to 14 are nonzero too, yet are not errors.
#define kOfxStatFailed ((int)1)
#define kOfxStatErrFatal ((int)2)
#define kOfxStatErrUnknown ((int)3)
// FetchSuites returns this when the host record or a required suite is absent.
#define kOfxStatErrMissingHostFeature ((int)4)
#define kOfxStatErrUnsupported ((int)5)
#define kOfxStatErrExists ((int)6)
#define kOfxStatErrFormat ((int)7)
#define kOfxStatErrMemory ((int)8)
#define kOfxStatErrBadHandle ((int)9)
#define kOfxStatErrBadIndex ((int)10)
#define kOfxStatErrValue ((int)11)
#define kOfxStatReplyYes ((int)12)
#define kOfxStatReplyNo ((int)13)
// Tells the host the plug-in did not handle the action and the host's default behaviour applies.
#define kOfxStatReplyDefault ((int)14)

// The plug-in API and the suites, with the versions fetched.
#define kOfxImageEffectPluginApi "OfxImageEffectPluginAPI"
// Belongs in OfxPlugin::apiVersion; it is separate from the suite versions given to fetchSuite,
// though both are 1 here.
#define kOfxImageEffectPluginApiVersion 1
// Each suite name goes with the V1 struct further down; asking for another version would need
// another struct.
#define kOfxPropertySuite "OfxPropertySuite"
#define kOfxImageEffectSuite "OfxImageEffectSuite"
#define kOfxParameterSuite "OfxParameterSuite"
#define kOfxMessageSuite "OfxMessageSuite"

// Actions.
#define kOfxActionLoad "OfxActionLoad"
// Actions arrive as strings from another binary, so they must be compared by content, never by
// address.
#define kOfxActionDescribe "OfxActionDescribe"
#define kOfxActionUnload "OfxActionUnload"
#define kOfxActionPurgeCaches "OfxActionPurgeCaches"
#define kOfxActionCreateInstance "OfxActionCreateInstance"
#define kOfxActionDestroyInstance "OfxActionDestroyInstance"
// Sent for clip changes as well as parameter changes, so a handler has to look at what changed.
#define kOfxActionInstanceChanged "OfxActionInstanceChanged"
#define kOfxImageEffectActionDescribeInContext "OfxImageEffectActionDescribeInContext"
#define kOfxImageEffectActionGetClipPreferences "OfxImageEffectActionGetClipPreferences"
#define kOfxImageEffectActionGetRegionOfDefinition "OfxImageEffectActionGetRegionOfDefinition"
// Asks which part of each input a render needs, whereas the region of definition above says how
// far the output extends.
#define kOfxImageEffectActionGetRegionsOfInterest "OfxImageEffectActionGetRegionsOfInterest"
#define kOfxImageEffectActionIsIdentity "OfxImageEffectActionIsIdentity"
// Begin and end bracket a run of render actions on one instance.
#define kOfxImageEffectActionBeginSequenceRender "OfxImageEffectActionBeginSequenceRender"
#define kOfxImageEffectActionRender "OfxImageEffectActionRender"
#define kOfxImageEffectActionEndSequenceRender "OfxImageEffectActionEndSequenceRender"

// Generic properties.
#define kOfxPropLabel "OfxPropLabel"
#define kOfxPropShortLabel "OfxPropShortLabel"
#define kOfxPropLongLabel "OfxPropLongLabel"
#define kOfxPropPluginDescription "OfxPropPluginDescription"
#define kOfxPropVersion "OfxPropVersion"
#define kOfxPropVersionLabel "OfxPropVersionLabel"
// A pointer the host stores without interpreting; it links the host's instance to the plug-in's
// own object between actions.
#define kOfxPropInstanceData "OfxPropInstanceData"
#define kOfxPropTime "OfxPropTime"
#define kOfxPropName "OfxPropName"
#define kOfxPropType "OfxPropType"

// Image effect descriptor and instance properties.
#define kOfxImageEffectPluginPropGrouping "OfxImageEffectPluginPropGrouping"
#define kOfxImageEffectPropSupportedContexts "OfxImageEffectPropSupportedContexts"
#define kOfxImageEffectPropSupportedPixelDepths "OfxImageEffectPropSupportedPixelDepths"
#define kOfxImageEffectPropSupportedComponents "OfxImageEffectPropSupportedComponents"
#define kOfxImageEffectPropSupportsTiles "OfxImageEffectPropSupportsTiles"
#define kOfxImageEffectPropSupportsMultiResolution "OfxImageEffectPropSupportsMultiResolution"
#define kOfxImageEffectPropTemporalClipAccess "OfxImageEffectPropTemporalClipAccess"
// The string has no "Supports", unlike the macro. The host matches the string, so it must not be
// adjusted to fit the name.
#define kOfxImageEffectPropSupportsMultipleClipDepths "OfxImageEffectPropMultipleClipDepths"
// Takes one of the three kOfxImageEffectRender... safety strings below, not a number.
#define kOfxImageEffectPluginRenderThreadSafety "OfxImageEffectPluginRenderThreadSafety"
#define kOfxImageEffectPluginPropHostFrameThreading "OfxImageEffectPluginPropHostFrameThreading"
#define kOfxImageEffectInstancePropSequentialRender "OfxImageEffectInstancePropSequentialRender"
#define kOfxImageEffectPropContext "OfxImageEffectPropContext"
#define kOfxImageEffectPropFrameRate "OfxImageEffectPropFrameRate"
// Here too macro and string differ: the string has no "Project".
#define kOfxImageEffectPropProjectPixelAspectRatio "OfxImageEffectPropPixelAspectRatio"
// Two doubles, x then y, so it is read as a pair, as with Props::Doubles and a count of 2.
#define kOfxImageEffectPropRenderScale "OfxImageEffectPropRenderScale"
// Four integers in OfxRectI order, x1, y1, x2, y2. Props::Ints with a count of 4 gives nothing if
// the host holds fewer.
#define kOfxImageEffectPropRenderWindow "OfxImageEffectPropRenderWindow"
#define kOfxImageEffectPropRenderQualityDraft "OfxImageEffectPropRenderQualityDraft"
#define kOfxImageEffectPropFieldToRender "OfxImageEffectPropFieldToRender"
#define kOfxImageEffectPropFrameRange "OfxImageEffectPropFrameRange"
#define kOfxImageEffectPropFrameStep "OfxImageEffectPropFrameStep"
// Four doubles in OfxRectD order, unlike the integer render window.
#define kOfxImageEffectPropRegionOfDefinition "OfxImageEffectPropRegionOfDefinition"
#define kOfxImageEffectPropPixelDepth "OfxImageEffectPropPixelDepth"
#define kOfxImageEffectPropComponents "OfxImageEffectPropComponents"
#define kOfxImageEffectPropPreMultiplication "OfxImageEffectPropPreMultiplication"
#define kOfxImageEffectFrameVarying "OfxImageEffectFrameVarying"

#define kOfxImageEffectContextFilter "OfxImageEffectContextFilter"
#define kOfxImageEffectContextGeneral "OfxImageEffectContextGeneral"
// Permits only one render at a time across all instances. InstanceSafe permits one per instance,
// and FullySafe permits several at once on the same instance, so shared instance state then needs
// its own locking.
#define kOfxImageEffectRenderUnsafe "OfxImageEffectRenderUnsafe"
#define kOfxImageEffectRenderInstanceSafe "OfxImageEffectRenderInstanceSafe"
#define kOfxImageEffectRenderFullySafe "OfxImageEffectRenderFullySafe"

// Clips and images. The clip preferences' and regions of interest's names are prefixes, as
// published, each followed by a clip's name.
#define kOfxImageEffectSimpleSourceClipName "Source"
#define kOfxImageEffectOutputClipName "Output"
#define kOfxImageClipPropConnected "OfxImageClipPropConnected"
#define kOfxImageClipPropOptional "OfxImageClipPropOptional"
// With the clip name "Source" the full property name becomes "OfxImageClipPropComponents_Source";
// the trailing underscore is part of the prefix.
#define kOfxImageClipPropComponents "OfxImageClipPropComponents_"
#define kOfxImageClipPropDepth "OfxImageClipPropDepth_"
#define kOfxImageClipPropPAR "OfxImageClipPropPAR_"
#define kOfxImageClipPropRoI "OfxImageClipPropRoI_"
// Points at the pixel at the bounds' x1, y1. With bounds starting at 10, 20, row bytes of 7680 and
// 16-byte pixels, pixel 12, 23 lies at 3 * 7680 + 2 * 16 = 23072 bytes from it.
#define kOfxImagePropData "OfxImagePropData"
#define kOfxImagePropBounds "OfxImagePropBounds"
// The signed byte step from one row to the next. It can include padding or be negative, so it must
// not be worked out from the width.
#define kOfxImagePropRowBytes "OfxImagePropRowBytes"
#define kOfxImagePropPixelAspectRatio "OfxImagePropPixelAspectRatio"

#define kOfxBitDepthNone "OfxBitDepthNone"
#define kOfxBitDepthByte "OfxBitDepthByte"
// Short and Half both take 2 bytes per component, so the size alone cannot tell integer from
// floating-point pixels. An RGBA pixel takes 4 bytes at Byte, 8 at Short or Half and 16 at Float.
#define kOfxBitDepthShort "OfxBitDepthShort"
#define kOfxBitDepthHalf "OfxBitDepthHalf"
#define kOfxBitDepthFloat "OfxBitDepthFloat"
#define kOfxImageComponentNone "OfxImageComponentNone"
#define kOfxImageComponentRGBA "OfxImageComponentRGBA"
#define kOfxImageComponentRGB "OfxImageComponentRGB"
#define kOfxImageComponentAlpha "OfxImageComponentAlpha"
#define kOfxImageOpaque "OfxImageOpaque"
// The strings of this and the next macro contain "Alpha", which the macro names lack.
#define kOfxImagePreMultiplied "OfxImageAlphaPremultiplied"
#define kOfxImageUnPreMultiplied "OfxImageAlphaUnPremultiplied"

// Parameters.
#define kOfxParamTypeInteger "OfxParamTypeInteger"
#define kOfxParamTypeDouble "OfxParamTypeDouble"
// A choice's value is the zero-based index of its option, read as an int; a boolean is read as an
// int too.
#define kOfxParamTypeChoice "OfxParamTypeChoice"
#define kOfxParamTypeBoolean "OfxParamTypeBoolean"
#define kOfxParamTypeGroup "OfxParamTypeGroup"
#define kOfxParamPropParent "OfxParamPropParent"
#define kOfxParamPropAnimates "OfxParamPropAnimates"
#define kOfxParamPropCacheInvalidation "OfxParamPropCacheInvalidation"
#define kOfxParamInvalidateValueChange "OfxParamInvalidateValueChange"
// Marks cached frames from the change onwards as stale, not just those whose own value changed.
// That matters where a frame depends on the controls at earlier frames.
#define kOfxParamInvalidateValueChangeToEnd "OfxParamInvalidateValueChangeToEnd"
#define kOfxParamPropHint "OfxParamPropHint"
#define kOfxParamPropScriptName "OfxParamPropScriptName"
// The value's type follows the parameter's: int for integer, boolean and choice, double for
// double. The matching Props::Set overload is needed.
#define kOfxParamPropDefault "OfxParamPropDefault"
// Min and Max bound the value itself; DisplayMin and DisplayMax only set the range the user
// interface shows.
#define kOfxParamPropMin "OfxParamPropMin"
#define kOfxParamPropMax "OfxParamPropMax"
#define kOfxParamPropDisplayMin "OfxParamPropDisplayMin"
#define kOfxParamPropDisplayMax "OfxParamPropDisplayMax"
#define kOfxParamPropDigits "OfxParamPropDigits"
#define kOfxParamPropIncrement "OfxParamPropIncrement"
#define kOfxParamPropDoubleType "OfxParamPropDoubleType"
#define kOfxParamDoubleTypePlain "OfxParamDoubleTypePlain"
#define kOfxParamDoubleTypeAngle "OfxParamDoubleTypeAngle"
// One string per option, the index being the parameter's value, so reordering options changes what
// saved values mean. Props::SetStrings fills such a property in order.
#define kOfxParamPropChoiceOption "OfxParamPropChoiceOption"

// Messages.
#define kOfxMessageError "OfxMessageError"

// The host supplies this table and calls go by position, so even unused members must stay:
// dropping one would make propGetDimension, the 18th pointer, call another function.
typedef struct OfxPropertySuiteV1 {
  OfxStatus (*propSetPointer)(OfxPropertySetHandle properties, const char* property, int index,
                              void* value);
  OfxStatus (*propSetString)(OfxPropertySetHandle properties, const char* property, int index,
                             const char* value);
  OfxStatus (*propSetDouble)(OfxPropertySetHandle properties, const char* property, int index,
                             double value);
  OfxStatus (*propSetInt)(OfxPropertySetHandle properties, const char* property, int index,
                          int value);
  OfxStatus (*propSetPointerN)(OfxPropertySetHandle properties, const char* property, int count,
                               void* const* value);
  OfxStatus (*propSetStringN)(OfxPropertySetHandle properties, const char* property, int count,
                              const char* const* value);
  OfxStatus (*propSetDoubleN)(OfxPropertySetHandle properties, const char* property, int count,
                              const double* value);
  OfxStatus (*propSetIntN)(OfxPropertySetHandle properties, const char* property, int count,
                           const int* value);
  OfxStatus (*propGetPointer)(OfxPropertySetHandle properties, const char* property, int index,
                              void** value);
  // Hands back a pointer to characters the host owns; the plug-in must not free them, and
  // Props::String copies them.
  OfxStatus (*propGetString)(OfxPropertySetHandle properties, const char* property, int index,
                             char** value);
  OfxStatus (*propGetDouble)(OfxPropertySetHandle properties, const char* property, int index,
                             double* value);
  OfxStatus (*propGetInt)(OfxPropertySetHandle properties, const char* property, int index,
                          int* value);
  OfxStatus (*propGetPointerN)(OfxPropertySetHandle properties, const char* property, int count,
                               void** value);
  OfxStatus (*propGetStringN)(OfxPropertySetHandle properties, const char* property, int count,
                              char** value);
  OfxStatus (*propGetDoubleN)(OfxPropertySetHandle properties, const char* property, int count,
                              double* value);
  // Writes `count` values into the caller's array, which must be at least that long; Props::Ints
  // sizes its vector to match.
  OfxStatus (*propGetIntN)(OfxPropertySetHandle properties, const char* property, int count,
                           int* value);
  OfxStatus (*propReset)(OfxPropertySetHandle properties, const char* property);
  // Gives the number of values held, which is what keeps the Props readers within range.
  OfxStatus (*propGetDimension)(OfxPropertySetHandle properties, const char* property, int* count);
} OfxPropertySuiteV1;

typedef struct OfxImageEffectSuiteV1 {
  OfxStatus (*getPropertySet)(OfxImageEffectHandle imageEffect, OfxPropertySetHandle* propHandle);
  OfxStatus (*getParamSet)(OfxImageEffectHandle imageEffect, OfxParamSetHandle* paramSet);
  OfxStatus (*clipDefine)(OfxImageEffectHandle imageEffect, const char* name,
                          OfxPropertySetHandle* propertySet);
  OfxStatus (*clipGetHandle)(OfxImageEffectHandle imageEffect, const char* name,
                             OfxImageClipHandle* clip, OfxPropertySetHandle* propertySet);
  OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle* propHandle);
  // A successful call gives an image property set that must be handed back through
  // clipReleaseImage; pixel pointers taken from it are not valid after that.
  OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                            OfxPropertySetHandle* imageHandle);
  OfxStatus (*clipReleaseImage)(OfxPropertySetHandle imageHandle);
  OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds);
  // Returns a flag, not an OfxStatus: nonzero means the host wants the render to stop.
  int (*abort)(OfxImageEffectHandle imageEffect);
  // The handle is not an address: imageMemoryLock gives the pointer, which holds until the
  // matching unlock, and imageMemoryFree ends the block.
  OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle instanceHandle, size_t nBytes,
                                OfxImageMemoryHandle* memoryHandle);
  OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memoryHandle);
  OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memoryHandle, void** returnedPtr);
  OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memoryHandle);
} OfxImageEffectSuiteV1;

typedef struct OfxParameterSuiteV1 {
  // Declares a parameter while the effect is being described; paramGetHandle below finds it by the
  // same name on an instance.
  OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                           OfxPropertySetHandle* propertySet);
  OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                              OfxPropertySetHandle* propertySet);
  OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle);
  OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle* propHandle);
  // The compiler cannot check the variadic arguments. They must be pointers of the parameter's
  // type: int* for integer, boolean and choice, double* for double; the wrong one corrupts the
  // caller's memory.
  OfxStatus (*paramGetValue)(OfxParamHandle paramHandle, ...);
  // Evaluates the animation at the given time, so controls can be read for frames other than the
  // one being rendered.
  OfxStatus (*paramGetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetDerivative)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetIntegral)(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...);
  // Takes values, not pointers, so an integer literal passed for a double parameter would be read
  // wrongly: write 1.0, not 1.
  OfxStatus (*paramSetValue)(OfxParamHandle paramHandle, ...);
  OfxStatus (*paramSetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetNumKeys)(OfxParamHandle paramHandle, unsigned int* numberOfKeys);
  OfxStatus (*paramGetKeyTime)(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime* time);
  OfxStatus (*paramGetKeyIndex)(OfxParamHandle paramHandle, OfxTime time, int direction,
                                int* index);
  OfxStatus (*paramDeleteKey)(OfxParamHandle paramHandle, OfxTime time);
  OfxStatus (*paramDeleteAllKeys)(OfxParamHandle paramHandle);
  OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                         const OfxRangeD* frameRange);
  // Must be paired with paramEditEnd; changes made between them form one undo step for the user.
  OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char* name);
  OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
} OfxParameterSuiteV1;

typedef struct OfxMessageSuiteV1 {
  // Formats like printf, so the arguments must agree with `format`; Post passes a fixed "%s" and
  // its text.
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId,
                       const char* format, ...);
} OfxMessageSuiteV1;

#ifdef __cplusplus
}
#endif
