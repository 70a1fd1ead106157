// Names of the host's calls, for messages, and which of them a fault plan can make fail.
#include "minihost/faults.h"

namespace minihost {

// The returned strings are literals, so callers may keep the pointer. RecordMisuse puts this name
// at the front of its lines. The switch has no default, which lets a compiler's switch warning
// point out an enumerator added without a name.
const char* HostCallName(HostCall call) {
  switch (call) {
    case HostCall::kAddParam:
      return "add_param";
    case HostCall::kCheckoutParam:
      return "checkout_param";
    case HostCall::kCheckinParam:
      return "checkin_param";
    case HostCall::kProgress:
      return "progress";
    case HostCall::kFill:
      return "fill";
    case HostCall::kNewHandle:
      return "host_new_handle";
    case HostCall::kLockHandle:
      return "host_lock_handle";
    case HostCall::kUnlockHandle:
      return "host_unlock_handle";
    case HostCall::kDisposeHandle:
      return "host_dispose_handle";
    case HostCall::kAcquireSuite:
      return "AcquireSuite";
    case HostCall::kReleaseSuite:
      return "ReleaseSuite";
    case HostCall::kGetPixelFormat:
      return "PF_GetPixelFormat";
    case HostCall::kCheckoutLayer:
      return "checkout_layer";
    case HostCall::kCheckoutLayerPixels:
      return "checkout_layer_pixels";
    case HostCall::kCheckoutOutput:
      return "checkout_output";
    case HostCall::kCheckinLayerPixels:
      return "checkin_layer_pixels";
    case HostCall::kSprintf:
      return "sprintf";
    case HostCall::kStrcpy:
      return "strcpy";
    case HostCall::kCos:
      return "cos";
    case HostCall::kSqrt:
      return "sqrt";
    case HostCall::kLookAtTime:
      return "look_at_time";
    // kCount is the number of kinds and not a call, so it shares the fallback with values outside
    // the enum.
    case HostCall::kCount:
      break;
  }
  return "unknown call";
}

// Lists the kinds that cannot fail; a kind added to the enum counts as able to fail until it is
// named here.
bool CanFail(HostCall call) {
  switch (call) {
    case HostCall::kUnlockHandle:
    case HostCall::kDisposeHandle:
    case HostCall::kSprintf:
    case HostCall::kStrcpy:
    case HostCall::kCos:
    case HostCall::kSqrt:
    // A default-constructed FaultPlan has kCount as its call, so a plan whose kind was never set
    // gets false.
    case HostCall::kCount:
      return false;
    default:
      return true;
  }
}

}  // namespace minihost
