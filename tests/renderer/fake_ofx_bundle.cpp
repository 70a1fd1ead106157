// A bundle that passes for Spumora's in everything a host lists (its record, its clips) but renders
// wrongly as FAKE_RENDER says, for --check-install's reports of a copy that does not work: 0
// refuses the frame with a message, 1 leaves the Output as the host gave it (straight colour
// declared), 2 aborts the process, 3 does as 1 but declares its Output premultiplied from a
// straight Source.
#include <cstdlib>
#include <string_view>

#include "ofxhost/ofx_reference.h"

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using namespace ofxref;  // NOLINT(google-build-using-namespace)

OfxHost* g_host = nullptr;
const OfxPropertySuiteV1* g_props = nullptr;
const OfxImageEffectSuiteV1* g_effects = nullptr;
const OfxMessageSuiteV1* g_messages = nullptr;

void SetHost(OfxHost* host) { g_host = host; }

OfxStatus Load() {
  if (!g_host) return kOfxStatFailed;
  g_props = static_cast<const OfxPropertySuiteV1*>(
      g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1));
  g_effects = static_cast<const OfxImageEffectSuiteV1*>(
      g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
  g_messages =
      static_cast<const OfxMessageSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxMessageSuite, 1));
  return g_props && g_effects && g_messages ? kOfxStatOK : kOfxStatFailed;
}

OfxStatus DefineClips(const void* handle) {
  auto* effect = const_cast<OfxImageEffectHandle>(static_cast<const OfxImageEffectStruct*>(handle));
  OfxPropertySetHandle props = nullptr;
  if (g_effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &props) != kOfxStatOK)
    return kOfxStatFailed;
  return g_effects->clipDefine(effect, kOfxImageEffectOutputClipName, &props);
}

OfxStatus Render(const void* handle) {
  switch (FAKE_RENDER) {
    case 0:
      g_messages->message(const_cast<void*>(handle), kOfxMessageError, nullptr,
                          "the fake bundle renders nothing");
      return kOfxStatFailed;
    case 1:
    case 3:
      return kOfxStatOK;
    default:
      std::abort();
  }
}

OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle,
                    OfxPropertySetHandle out_args) {
  const std::string_view name = action ? action : "";
  if (name == kOfxActionLoad) return Load();
  if (name == kOfxImageEffectActionDescribeInContext) return DefineClips(handle);
  if (name == kOfxImageEffectActionGetClipPreferences)
    return g_props->propSetString(
        out_args, kOfxImageEffectPropPreMultiplication, 0,
        FAKE_RENDER == 3 ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied);
  if (name == kOfxImageEffectActionRender) return Render(handle);
  if (name == kOfxActionDescribe || name == kOfxActionCreateInstance ||
      name == kOfxActionDestroyInstance || name == kOfxActionUnload)
    return kOfxStatOK;
  return kOfxStatReplyDefault;
}

OfxPlugin g_plugin = {
    kOfxImageEffectPluginApi, 1, FAKE_IDENTIFIER, FAKE_MAJOR, FAKE_MINOR, &SetHost, &MainEntry};

}  // namespace

FAKE_EXPORT int OfxGetNumberOfPlugins() { return 1; }
FAKE_EXPORT OfxPlugin* OfxGetPlugin(int index) { return index == 0 ? &g_plugin : nullptr; }
