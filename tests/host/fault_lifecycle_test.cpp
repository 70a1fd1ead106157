// The effect's set-up commands repeated once for every host call they make, with that call
// refused: each refusal gives the documented result and leaves no handle behind or disposed of
// twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cache/sequence_cache.h"
#include "minihost/host.h"
#include "tests/host/fault_support.h"

namespace {

using fault_test::Failure;
using fault_test::FailuresOf;
using fault_test::kHostRefusal;
using minihost::HostCall;

constexpr int32_t kControls = 7;

class LifecycleFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = minihost::EffectModule::Load(SPUMORA_MODULE_PATH); }
  static void TearDownTestSuite() { module_.reset(); }

  // A host that has already answered global set-up, as every later command expects.
  std::unique_ptr<minihost::Host> ReadyHost() {
    auto host = std::make_unique<minihost::Host>(*module_);
    host->GlobalSetup();
    host->ResetCounts();
    return host;
  }

  static void ExpectEverythingGivenBack(const minihost::Host& host, const std::string& what) {
    EXPECT_EQ(host.Outstanding(), std::vector<std::string>{}) << what;
    EXPECT_EQ(host.Misuse(), std::vector<std::string>{}) << what;
  }

  static inline std::unique_ptr<minihost::EffectModule> module_;
};

TEST_F(LifecycleFaults, GlobalSetupAndSetdownMakeNoCallTheHostCouldRefuse) {
  minihost::Host host(*module_);
  EXPECT_EQ(host.GlobalSetup().result, PF_Err_NONE);
  EXPECT_EQ(FailuresOf(host.Counts()).size(), 0u);

  minihost::Instance instance(host);
  host.ResetCounts();
  EXPECT_EQ(instance.SequenceSetdown(), PF_Err_NONE);
  EXPECT_EQ(FailuresOf(host.Counts()).size(), 0u);
  EXPECT_EQ(host.live_handles(), 0);
  ExpectEverythingGivenBack(host, "set-down");
}

TEST_F(LifecycleFaults, ARefusedRegistrationEndsParameterSetupWithTheHostsCode) {
  auto counting = ReadyHost();
  { minihost::Instance instance(*counting); }
  const std::vector<Failure> failures = FailuresOf(counting->Counts());
  ASSERT_FALSE(failures.empty());
  for (const Failure& failure : failures) {
    auto host = ReadyHost();
    host->AddFault(failure.Plan());
    {
      minihost::Instance instance(*host);
      if (failure.call == HostCall::kAddParam) {
        EXPECT_EQ(instance.params_setup_result(), kHostRefusal) << failure.Describe();
        EXPECT_EQ(instance.registered().size(), size_t(failure.nth - 1)) << failure.Describe();
        EXPECT_EQ(instance.num_params(), 1) << failure.Describe();
      } else {
        // The instance's sequence set-up, which has its own test below.
        EXPECT_EQ(instance.params_setup_result(), PF_Err_NONE) << failure.Describe();
        EXPECT_EQ(instance.num_params(), kControls + 1) << failure.Describe();
      }
    }
    EXPECT_EQ(host->live_handles(), 0) << failure.Describe();
    ExpectEverythingGivenBack(*host, failure.Describe());
  }
}

// Set-up and re-set-up, each with and without a handle already in the records: a refused handle
// or lock gives the out-of-memory report and leaves the instance without sequence data, the
// handle it held disposed of exactly once.
TEST_F(LifecycleFaults, NoHandleOrNoLockIsReportedAsOutOfMemoryWithNothingLeftBehind) {
  struct Case {
    const char* what;
    PF_Cmd command;
    bool holds_handle;
  };
  const Case cases[] = {
      {"set-up", PF_Cmd_SEQUENCE_SETUP, false},
      {"set-up over a handle", PF_Cmd_SEQUENCE_SETUP, true},
      {"re-set-up", PF_Cmd_SEQUENCE_RESETUP, true},
      {"re-set-up without sequence data", PF_Cmd_SEQUENCE_RESETUP, false},
  };
  for (const Case& c : cases) {
    // Sends the command as the host does, with the held handle (if any) in both records.
    // A plan counts calls from when it is added, so the failure goes in after the held set-up.
    auto send = [&](minihost::Host& host, PF_OutData& out, const Failure* failure) {
      PF_InData in{};
      PF_OutData held{};
      if (c.holds_handle) host.Send(PF_Cmd_SEQUENCE_SETUP, in, held);
      host.ResetCounts();
      if (failure) host.AddFault(failure->Plan());
      in.sequence_data = held.sequence_data;
      out.sequence_data = held.sequence_data;
      out.out_flags = PF_OutFlag_DEEP_COLOR_AWARE;
      return host.Send(c.command, in, out);
    };
    auto set_down = [](minihost::Host& host, PF_Handle handle) {
      PF_InData in{};
      PF_OutData out{};
      in.sequence_data = handle;
      host.Send(PF_Cmd_SEQUENCE_SETDOWN, in, out);
    };

    auto counting = ReadyHost();
    PF_OutData counted{};
    ASSERT_EQ(send(*counting, counted, nullptr), PF_Err_NONE) << c.what;
    const std::vector<Failure> failures = FailuresOf(counting->Counts());
    ASSERT_EQ(failures.size(), 2u) << c.what << ": a new handle and its lock";
    set_down(*counting, counted.sequence_data);

    for (const Failure& failure : failures) {
      const std::string what = std::string(c.what) + ", " + failure.Describe();
      auto host = ReadyHost();
      PF_OutData out{};
      const PF_Err result = send(*host, out, &failure);
      host->ClearFaults();
      EXPECT_EQ(result, PF_Err_OUT_OF_MEMORY) << what;
      EXPECT_STREQ(out.return_msg, "Out of memory.. 1:1") << what;
      EXPECT_EQ(out.out_flags, PF_OutFlag_DISPLAY_ERROR_MESSAGE | PF_OutFlag_DEEP_COLOR_AWARE)
          << what;
      EXPECT_EQ(out.sequence_data, nullptr) << what;
      EXPECT_EQ(host->live_handles(), 0) << what;
      ExpectEverythingGivenBack(*host, what);
    }
  }
}

TEST_F(LifecycleFaults, AnInstanceWhoseSetupWasRefusedRendersNothingAndSetsDownCleanly) {
  for (HostCall refused : {HostCall::kNewHandle, HostCall::kLockHandle}) {
    const std::string what = minihost::HostCallName(refused);
    auto host = ReadyHost();
    host->AddFault({refused, 1, PF_Err_NONE, true});
    {
      minihost::Instance instance(*host);
      host->ClearFaults();
      EXPECT_EQ(instance.sequence_setup_result(), PF_Err_OUT_OF_MEMORY) << what;
      minihost::World layer(minihost::Depth::k8, 16, 16);
      minihost::RenderOutput out;
      instance.Render(layer, minihost::RenderSettings{}, out);
      EXPECT_EQ(out.result, PF_Err_INTERNAL_STRUCT_DAMAGED) << what;

      // Re-set-up gives the instance a fresh record after all.
      EXPECT_EQ(instance.SequenceResetup(), PF_Err_NONE) << what;
      ASSERT_NE(instance.sequence_data(), nullptr) << what;
      EXPECT_EQ(static_cast<const spumora::BubbleCache*>(*instance.sequence_data())->cached_time,
                -1);
    }
    EXPECT_EQ(host->live_handles(), 0) << what;
    ExpectEverythingGivenBack(*host, what);
  }
}

}  // namespace
