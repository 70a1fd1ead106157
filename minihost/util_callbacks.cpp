// The utility callbacks: fill, and the ANSI functions the effect formats and computes with.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "minihost/call_frame.h"
#include "minihost/callback_guard.h"
#include "minihost/callback_tables.h"
#include "minihost/host_cos.h"
#include "minihost/world.h"
#include "minihost/world_fill.h"

namespace minihost {
namespace {

PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* rect,
            PF_EffectWorld* world) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCall(HostCall::kFill, effect_ref);
    if (!frame) return PF_Err_BAD_CALLBACK_PARAM;
    if (auto fault = FiredFault(*frame, HostCall::kFill)) return fault->code;
    if (!world) {
      RecordMisuse(*frame, HostCall::kFill, "no world");
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (HoldsRgba(*world)) {
      // A world showing a front end's own pixels (its layer) is read only.
      RecordMisuse(*frame, HostCall::kFill, "a read-only layer");
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    FillWorld(*world, color, rect);
    return PF_Err_NONE;
  });
}

// The ANSI sprintf takes no buffer size: like the C function it stands for, it trusts the
// caller's buffer, which the effect sizes for what it formats.
int Sprintf(char* buffer, const char* format, ...) noexcept {
  EnterCallWithoutReference(HostCall::kSprintf);
  va_list args;
  va_start(args, format);
  const int written = std::vsprintf(buffer, format, args);
  va_end(args);
  return written;
}

char* Strcpy(char* dest, const char* src) noexcept {
  EnterCallWithoutReference(HostCall::kStrcpy);
  return std::strcpy(dest, src);
}

// Our own cosine rather than the C library's, whose last bit differs between platforms: the
// effect's geometry then comes out the same on Linux and Windows.
double Cos(double x) noexcept {
  EnterCallWithoutReference(HostCall::kCos);
  return HostCos(x);
}

double Sqrt(double x) noexcept {
  EnterCallWithoutReference(HostCall::kSqrt);
  return std::sqrt(x);
}

PF_UtilCallbacks MakeUtilCallbacks() {
  PF_UtilCallbacks utils{};
  utils.fill = Fill;
  utils.host_new_handle = NewHandle;
  utils.host_lock_handle = LockHandle;
  utils.host_unlock_handle = UnlockHandle;
  utils.host_dispose_handle = DisposeHandle;
  utils.ansi.sprintf = Sprintf;
  utils.ansi.strcpy = Strcpy;
  utils.ansi.cos = Cos;
  utils.ansi.sqrt = Sqrt;
  return utils;
}

}  // namespace

const PF_UtilCallbacks& UtilCallbacks() {
  static const PF_UtilCallbacks utils = MakeUtilCallbacks();
  return utils;
}

}  // namespace minihost
