// The basic suite, which lends the other suites by name and version and keeps count of what it
// lent, and the world suite's pixel-format query.
#include <cstring>
#include <string>

#include "minihost/call_frame.h"
#include "minihost/callback_guard.h"
#include "minihost/callback_tables.h"
#include "minihost/drawn_extent_suite.h"
#include "minihost/param_table.h"
#include "minihost/sampling/sampling.h"
#include "minihost/world.h"

namespace minihost {
namespace {

// The host has no suite-specific "not found" code of its own; it refuses as for a bad argument.
constexpr int32_t kSuiteNotFound = PF_Err_BAD_CALLBACK_PARAM;

// Both name and version must match exactly; anything else ends in null, which AcquireSuite turns
// into kSuiteNotFound. The name goes straight into strcmp, so the caller must have ruled out null
// first.
const void* SuiteNamed(const CallFrame& frame, const char* name, int32_t version) {
  // A frame without a job still gets the world suite, unlike the three suites below, which need a
  // job that offers them.
  const bool world_suite_offered = !frame.job || frame.job->offer_world_suite;
  if (world_suite_offered && version == PF_WORLD_SUITE_VERSION &&
      std::strcmp(name, PF_WORLD_SUITE_NAME) == 0) {
    return &WorldSuite();
  }
  const bool look_suite_offered = frame.job && frame.job->offer_look_suite;
  if (look_suite_offered && version == SPUMORA_LOOK_SUITE_VERSION &&
      std::strcmp(name, SPUMORA_LOOK_SUITE_NAME) == 0) {
    return &LookSuite();
  }
  const bool run_sampling_offered = frame.job && frame.job->offer_run_sampling_suite;
  if (run_sampling_offered && version == SPUMORA_RUN_SAMPLING_SUITE_VERSION &&
      std::strcmp(name, SPUMORA_RUN_SAMPLING_SUITE_NAME) == 0) {
    return &RunSamplingSuite();
  }
  const bool drawn_extent_offered = frame.job && frame.job->offer_drawn_extent_suite;
  if (drawn_extent_offered && version == SPUMORA_DRAWN_EXTENT_SUITE_VERSION &&
      std::strcmp(name, SPUMORA_DRAWN_EXTENT_SUITE_NAME) == 0) {
    return &DrawnExtentSuite();
  }
  if (version != PF_SAMPLING_SUITE_VERSION) return nullptr;
  if (std::strcmp(name, PF_SAMPLING8_SUITE_NAME) == 0) return &Sampling8Suite();
  if (std::strcmp(name, PF_SAMPLING16_SUITE_NAME) == 0) return &Sampling16Suite();
  if (std::strcmp(name, PF_SAMPLINGFLOAT_SUITE_NAME) == 0) return &SamplingFloatSuite();
  return nullptr;
}

int32_t AcquireSuite(const char* name, int32_t version, const void** suite) noexcept {
  return GuardCallback([&]() -> PF_Err {
    // Cleared before the first way out, so that a refusal leaves the caller with null rather than
    // whatever the variable held.
    if (suite) *suite = nullptr;
    CallFrame* frame = EnterCallWithoutReference(HostCall::kAcquireSuite);
    if (!frame) return kSuiteNotFound;
    if (!name || !suite) {
      RecordMisuse(*frame, HostCall::kAcquireSuite, "no name or no place for the suite");
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Tested after the null checks because the fault is looked up by name, and before the ledger
    // so that a refusal made here is not counted as a loan.
    if (auto fault = FiredFault(*frame, HostCall::kAcquireSuite, name)) return fault->code;
    const void* found = SuiteNamed(*frame, name, version);
    if (!found) return kSuiteNotFound;
    frame->host.ledger.SuiteAcquired(name, version);
    *suite = found;
    return PF_Err_NONE;
  });
}

// A refused release still gives the suite back; the effect cannot do more than ask.
int32_t ReleaseSuite(const char* name, int32_t version) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCallWithoutReference(HostCall::kReleaseSuite);
    if (!frame) return PF_Err_BAD_CALLBACK_PARAM;
    if (!name) {
      RecordMisuse(*frame, HostCall::kReleaseSuite, "no name");
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The ledger hears of the release before the fault is tested, the reverse of AcquireSuite;
    // with the two swapped, a refused release would leave the suite counted as lent. A fired
    // fault's code also wins over the answer in `held`.
    const bool held = frame->host.ledger.SuiteReleased(name, version);
    if (auto fault = FiredFault(*frame, HostCall::kReleaseSuite, name)) return fault->code;
    return held ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
  });
}

// The format comes from the record's flag bits alone, without a search for the owning world, so a
// copied record gives the same answer. With kFloatWorldFlag set, DepthOfWorld gives k32 and the
// result is PF_PixelFormat_ARGB128. RGBA rows also report the ARGB format of their depth.
PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* pixel_format) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCallWithoutReference(HostCall::kGetPixelFormat);
    if (!frame) return PF_Err_BAD_CALLBACK_PARAM;
    if (auto fault = FiredFault(*frame, HostCall::kGetPixelFormat)) return fault->code;
    if (!world || !pixel_format) {
      RecordMisuse(*frame, HostCall::kGetPixelFormat, "no world or no place for the format");
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixel_format = PixelFormatOf(DepthOfWorld(*world));
    return PF_Err_NONE;
  });
}

PF_Err LookAtTime(PF_ProgPtr effect_ref, int32_t control, int32_t time, uint32_t time_scale,
                  double* value) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCall(HostCall::kLookAtTime, effect_ref);
    if (!frame) return PF_Err_BAD_CALLBACK_PARAM;
    if (auto fault = FiredFault(*frame, HostCall::kLookAtTime)) return fault->code;
    // `control` must lie from 0 to SpumoraLook_COUNT - 1 before it reaches LookAtFrame. A frame
    // without params is refused in the same way.
    if (!value || !frame->params || control < 0 || control >= SpumoraLook_COUNT) {
      RecordMisuse(*frame, HostCall::kLookAtTime,
                   "control " + std::to_string(control) + " or no place for its value");
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    const double layer_frame =
        LayerFrameOf(time, time_scale, frame->time_scale, frame->local_time_step);
    *value = frame->params->LookAtFrame(control, layer_frame);
    return PF_Err_NONE;
  });
}

}  // namespace

// The function-local static is built once, on the first call, and keeps its address until the
// program ends, so a pointer to it stays good between calls. The initialiser is positional: the
// functions must follow the order of the struct's members.
const SPBasicSuite& BasicSuite() {
  static const SPBasicSuite basic{AcquireSuite, ReleaseSuite};
  return basic;
}

const PF_WorldSuite2& WorldSuite() {
  static const PF_WorldSuite2 world{GetPixelFormat};
  return world;
}

const SpumoraLookSuite1& LookSuite() {
  static const SpumoraLookSuite1 look{LookAtTime};
  return look;
}

}  // namespace minihost
