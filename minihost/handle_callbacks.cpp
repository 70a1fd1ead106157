// The handle callbacks. They carry no effect reference, so they reach the host through the
// current call's frame; outside a call there is no host to lend memory and they refuse.
#include "minihost/call_frame.h"
#include "minihost/callback_guard.h"
#include "minihost/callback_tables.h"

namespace minihost {
namespace {

// Records why the handle cannot be used; true when it is live.
bool CheckLive(CallFrame& frame, HostCall call, PF_Handle handle) {
  switch (frame.host.handles.StatusOf(handle)) {
    case HandleTable::Status::kLive:
      return true;
    case HandleTable::Status::kDisposed:
      RecordMisuse(frame, call, "a handle already disposed of");
      return false;
    case HandleTable::Status::kUnknown:
      RecordMisuse(frame, call, handle ? "a handle the host never made" : "a null handle");
      return false;
  }
  return false;
}

}  // namespace

PF_Handle NewHandle(uint64_t size) noexcept {
  return GuardValue<PF_Handle>(nullptr, [&]() -> PF_Handle {
    CallFrame* frame = EnterCallWithoutReference(HostCall::kNewHandle);
    if (!frame || FiredFault(*frame, HostCall::kNewHandle)) return nullptr;
    return frame->host.handles.New(size);
  });
}

void* LockHandle(PF_Handle handle) noexcept {
  return GuardValue<void*>(nullptr, [&]() -> void* {
    CallFrame* frame = EnterCallWithoutReference(HostCall::kLockHandle);
    if (!frame || FiredFault(*frame, HostCall::kLockHandle)) return nullptr;
    return CheckLive(*frame, HostCall::kLockHandle, handle) ? *handle : nullptr;
  });
}

void UnlockHandle(PF_Handle handle) noexcept {
  GuardValue<bool>(false, [&] {
    CallFrame* frame = EnterCallWithoutReference(HostCall::kUnlockHandle);
    return frame && CheckLive(*frame, HostCall::kUnlockHandle, handle);
  });
}

void DisposeHandle(PF_Handle handle) noexcept {
  GuardValue<bool>(false, [&] {
    CallFrame* frame = EnterCallWithoutReference(HostCall::kDisposeHandle);
    if (!frame || !CheckLive(*frame, HostCall::kDisposeHandle, handle)) return false;
    frame->host.handles.Dispose(handle);
    return true;
  });
}

}  // namespace minihost
