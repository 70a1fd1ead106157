// The bundle's two exports and the plug-in's one entry: each action is answered here, and no
// exception leaves it.
#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "ofx/describe.h"
#include "ofx/effect_instance.h"
#include "ofx/host_suites.h"
#include "resources/effect_identity.h"

#if defined(_WIN32)
// C linkage keeps the exported names unmangled, since the host looks both functions up by plain
// name.
#define SPUMORA_OFX_EXPORT extern "C" __declspec(dllexport)
#else
// Explicit visibility keeps the two symbols exported even when the library is built with hidden
// visibility by default.
#define SPUMORA_OFX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace spumora::ofx {
namespace {

// Written by load and unload, read by every action on any thread.
std::atomic<bool> g_loaded{false};

// Null means the host gave no property set for this handle; callers test for it before use.
OfxPropertySetHandle EffectProps(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = nullptr;
  if (Suites().effect->getPropertySet(effect, &props) != kOfxStatOK) return nullptr;
  return props;
}

// Finds the pointer that CreateInstance stored in the effect's properties. Null when the property
// set cannot be had or once DestroyInstance has cleared the pointer.
EffectInstance* InstanceOf(OfxImageEffectHandle effect) {
  const OfxPropertySetHandle props = EffectProps(effect);
  return props ? static_cast<EffectInstance*>(Props(props).Pointer(kOfxPropInstanceData)) : nullptr;
}

// Hosts load again while the binary stays loaded, beside renders on other threads: the suites
// are fetched again without ever being taken from under a running render. A load that fails
// refuses the actions after it; renders already running finish with the suites they have.
OfxStatus Load() {
  std::string missing;
  const OfxStatus status = FetchSuites(missing);
  g_loaded.store(status == kOfxStatOK);
  return status;
}

OfxStatus CreateInstance(OfxImageEffectHandle effect) {
  const OfxPropertySetHandle props = EffectProps(effect);
  if (!props) return kOfxStatErrBadHandle;
  try {
    auto* instance = new EffectInstance(effect);
    Props(props).SetPointer(kOfxPropInstanceData, instance);
    // Frames in order suit the catch-up best; any order still gives the same frames.
    Props(props).Set(kOfxImageEffectInstancePropSequentialRender, 2);
    return kOfxStatOK;
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (const std::exception& e) {
    PostError(effect, std::string("cannot create an instance: ") + e.what());
    return kOfxStatFailed;
  }
}

OfxStatus DestroyInstance(OfxImageEffectHandle effect) {
  // InstanceOf may give null, and deleting null does nothing. The stored pointer is cleared right
  // after, so a later action on this effect gets kOfxStatErrBadHandle from InstanceAction instead
  // of reaching freed memory.
  delete InstanceOf(effect);
  const OfxPropertySetHandle props = EffectProps(effect);
  if (props) Props(props).SetPointer(kOfxPropInstanceData, nullptr);
  return kOfxStatOK;
}

// The Output is handed back in the Source's state: premultiplied where the host's Source is
// (Natron's readers, Nuke), straight where it is straight or opaque (the bubbles are not opaque).
const char* OutputPremultiplication(OfxImageEffectHandle effect) {
  OfxImageClipHandle source = nullptr;
  OfxPropertySetHandle props = nullptr;
  if (Suites().effect->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &source,
                                     &props) != kOfxStatOK ||
      !props)
    return kOfxImageUnPreMultiplied;
  const std::optional<std::string> state =
      Props(props).String(kOfxImageEffectPropPreMultiplication);
  return state == kOfxImagePreMultiplied ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied;
}

OfxStatus ClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle out_args) {
  const Props out(out_args);
  const std::string components = kOfxImageClipPropComponents;
  out.Set((components + kOfxImageEffectSimpleSourceClipName).c_str(), kOfxImageComponentRGBA);
  out.Set((components + kOfxImageEffectOutputClipName).c_str(), kOfxImageComponentRGBA);
  out.Set(kOfxImageEffectPropPreMultiplication, OutputPremultiplication(effect));
  // The bubbles move while the controls and the source stand still.
  out.Set(kOfxImageEffectFrameVarying, 1);
  return kOfxStatOK;
}

OfxStatus InstanceAction(const std::string& action, OfxImageEffectHandle effect,
                         OfxPropertySetHandle in_args, OfxPropertySetHandle out_args) {
  EffectInstance* instance = InstanceOf(effect);
  if (!instance) return kOfxStatErrBadHandle;
  if (action == kOfxImageEffectActionRender) return instance->Render(in_args);
  if (action == kOfxImageEffectActionGetRegionsOfInterest)
    return instance->RegionsOfInterest(in_args, out_args);
  if (action == kOfxActionInstanceChanged) {
    instance->ParamsChanged();
    return kOfxStatReplyDefault;
  }
  if (action == kOfxActionPurgeCaches) {
    instance->Purge();
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

OfxStatus Dispatch(const char* action_text, const void* handle, OfxPropertySetHandle in_args,
                   OfxPropertySetHandle out_args) {
  if (!action_text) return kOfxStatErrUnknown;
  const std::string action = action_text;
  if (action == kOfxActionLoad) return Load();
  if (!g_loaded.load()) return kOfxStatErrMissingHostFeature;
  auto* effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (action == kOfxActionUnload) {
    g_loaded.store(false);  // the suites stay: a render may still be finishing
    return kOfxStatOK;
  }
  if (action == kOfxActionDescribe) return Describe(effect);
  if (action == kOfxImageEffectActionDescribeInContext) return DescribeInContext(effect, in_args);
  if (action == kOfxActionCreateInstance) return CreateInstance(effect);
  if (action == kOfxActionDestroyInstance) return DestroyInstance(effect);
  if (action == kOfxImageEffectActionGetClipPreferences) return ClipPreferences(effect, out_args);
  if (action == kOfxImageEffectActionRender ||
      action == kOfxImageEffectActionGetRegionsOfInterest || action == kOfxActionInstanceChanged ||
      action == kOfxActionPurgeCaches)
    return InstanceAction(action, effect, in_args, out_args);
  if (action == kOfxImageEffectActionBeginSequenceRender ||
      action == kOfxImageEffectActionEndSequenceRender)
    return kOfxStatOK;
  // Region of definition (the source's), identity (never: bubbles cover the source) and
  // everything else: the host's default.
  return kOfxStatReplyDefault;
}

// bad_alloc is caught ahead of std::exception, its base, or it would be reported as a plain
// failure. The last handler takes thrown values of any other type.
OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle in_args,
                    OfxPropertySetHandle out_args) {
  try {
    return Dispatch(action, handle, in_args, out_args);
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (const std::exception& e) {
    // Building the message may itself throw; nothing may reach the host's code.
    try {
      PostError(const_cast<void*>(handle),
                std::string(action ? action : "an action") + ": " + e.what());
    } catch (...) {
    }
    return kOfxStatFailed;
  } catch (...) {
    return kOfxStatErrUnknown;
  }
}

void SetHostEntry(OfxHost* host) { SetHost(host); }

// The values follow the field order of OfxPlugin. The host calls SetHostEntry before the first
// action, so load can fetch the suites from it. Static storage keeps the pointer from OfxGetPlugin
// valid while the library stays loaded.
OfxPlugin g_plugin = {kOfxImageEffectPluginApi,
                      kOfxImageEffectPluginApiVersion,
                      kPluginIdentifier,
                      unsigned(identity::kMajorVersion),
                      unsigned(identity::kMinorVersion),
                      SetHostEntry,
                      MainEntry};

}  // namespace
}  // namespace spumora::ofx

SPUMORA_OFX_EXPORT int OfxGetNumberOfPlugins(void) { return 1; }

// Valid indices run from 0 to the count above less one, so the two functions must change together.
SPUMORA_OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth) {
  return nth == 0 ? &spumora::ofx::g_plugin : nullptr;
}
