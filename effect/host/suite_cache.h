// The suites the effect asks the host for, by type. The sampling suites are acquired on first use
// during one render call and released, each under its own name and version, when the call ends
// (also when a failure unwinds it); the run sampling and drawn extent suites likewise, but a host
// may refuse them, and each is asked once a call; the optional world suite is borrowed for one
// query alone.
#pragma once

#include <array>
#include <cstddef>

#include "host/pf_drawn_extent_suite.h"
#include "host/pf_look_suite.h"
#include "host/pf_run_sampling_suite.h"
#include "host/pf_suites.h"

namespace spumora {

// The name and version each suite is asked for under, and the sampling suites' place in the
// cache.
template <class Suite>
struct SuiteId;

template <>
struct SuiteId<PF_Sampling8Suite1> {
  static constexpr const char* kName = PF_SAMPLING8_SUITE_NAME;
  static constexpr int32_t kVersion = PF_SAMPLING_SUITE_VERSION;
  static constexpr size_t kSlot = 0;
};

template <>
struct SuiteId<PF_Sampling16Suite1> {
  static constexpr const char* kName = PF_SAMPLING16_SUITE_NAME;
  static constexpr int32_t kVersion = PF_SAMPLING_SUITE_VERSION;
  static constexpr size_t kSlot = 1;
};

template <>
struct SuiteId<PF_SamplingFloatSuite1> {
  static constexpr const char* kName = PF_SAMPLINGFLOAT_SUITE_NAME;
  static constexpr int32_t kVersion = PF_SAMPLING_SUITE_VERSION;
  static constexpr size_t kSlot = 2;
};

// Our own hosts' whole-run sampler, optional.
template <>
struct SuiteId<SpumoraRunSamplingSuite1> {
  static constexpr const char* kName = SPUMORA_RUN_SAMPLING_SUITE_NAME;
  static constexpr int32_t kVersion = SPUMORA_RUN_SAMPLING_SUITE_VERSION;
  static constexpr size_t kSlot = 3;
};

// Our own hosts' record of where the effect draws, optional.
template <>
struct SuiteId<SpumoraDrawnExtentSuite1> {
  static constexpr const char* kName = SPUMORA_DRAWN_EXTENT_SUITE_NAME;
  static constexpr int32_t kVersion = SPUMORA_DRAWN_EXTENT_SUITE_VERSION;
  static constexpr size_t kSlot = 4;
};

// No slot: the world suite is never held past the query that borrows it.
template <>
struct SuiteId<PF_WorldSuite2> {
  static constexpr const char* kName = PF_WORLD_SUITE_NAME;
  static constexpr int32_t kVersion = PF_WORLD_SUITE_VERSION;
};

// No slot either: our own hosts' look controls, read once a frame.
template <>
struct SuiteId<SpumoraLookSuite1> {
  static constexpr const char* kName = SPUMORA_LOOK_SUITE_NAME;
  static constexpr int32_t kVersion = SPUMORA_LOOK_SUITE_VERSION;
};

// An optional suite held for one scope: empty when the host refuses it or hands back none, and
// released on leaving the scope only when it was given.
template <class Suite>
class SuiteLoan {
 public:
  explicit SuiteLoan(const SPBasicSuite& basic) : basic_(basic) {
    const void* suite = nullptr;
    if (basic.AcquireSuite(SuiteId<Suite>::kName, SuiteId<Suite>::kVersion, &suite) ==
        PF_Err_NONE) {
      suite_ = static_cast<const Suite*>(suite);
    }
  }
  ~SuiteLoan() {
    if (suite_) basic_.ReleaseSuite(SuiteId<Suite>::kName, SuiteId<Suite>::kVersion);
  }
  SuiteLoan(const SuiteLoan&) = delete;
  SuiteLoan& operator=(const SuiteLoan&) = delete;

  const Suite* get() const { return suite_; }

 private:
  const SPBasicSuite& basic_;
  const Suite* suite_ = nullptr;
};

class SuiteCache {
 public:
  explicit SuiteCache(const SPBasicSuite& basic) : basic_(basic) {}
  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;
  ~SuiteCache();

  // A sampling suite, acquired now if this is its first use in the call; raises
  // PF_Err_BAD_CALLBACK_PARAM when the host refuses it or hands back none.
  template <class Suite>
  const Suite& Get() {
    using Id = SuiteId<Suite>;
    Held& held = held_[Id::kSlot];
    if (!held.suite) {
      held = Held{AcquireOrRaise(Id::kName, Id::kVersion), Id::kName, Id::kVersion, true};
    }
    return *static_cast<const Suite*>(held.suite);
  }

  // An optional suite for the rest of the call, or null when the host refuses it or hands back
  // none; asked for once a call, whatever the answer.
  template <class Suite>
  const Suite* Find() {
    using Id = SuiteId<Suite>;
    Held& held = held_[Id::kSlot];
    if (!held.asked) {
      held = Held{AcquireOrNull(Id::kName, Id::kVersion), Id::kName, Id::kVersion, true};
    }
    return static_cast<const Suite*>(held.suite);
  }

  // An optional suite for the caller's scope, outside the call-long cache.
  template <class Suite>
  SuiteLoan<Suite> Borrow() const {
    return SuiteLoan<Suite>(basic_);
  }

 private:
  struct Held {
    const void* suite = nullptr;
    const char* name = nullptr;
    int32_t version = 0;
    bool asked = false;
  };

  const void* AcquireOrRaise(const char* name, int32_t version) const;
  const void* AcquireOrNull(const char* name, int32_t version) const;

  const SPBasicSuite& basic_;
  std::array<Held, 5> held_{};
};

}  // namespace spumora
