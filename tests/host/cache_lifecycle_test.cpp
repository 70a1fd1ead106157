// The cache handle's life through the built module: made fresh at set-up, replaced at re-set-up,
// given back at set-down, and the message a host sees when it has no handle to give.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cache/sequence_cache.h"
#include "minihost/host.h"
#include "tests/host/render_support.h"

namespace {

using minihost::FaultPlan;
using minihost::HostCall;

// Sends the sequence commands to the module through the host and checks which handle comes back,
// what its record holds and how many handles stay live. Some tests let an Instance send set-up,
// re-set-up and set-down for them. Others send the commands by hand with their own in_data and
// out_data, and so must also send the set-down for a handle they got.
class CacheThroughTheModule : public render_test::RenderTest {
 protected:
  // Runs after the test body, when its local instances are already destroyed, so a count above 0
  // is a handle that no set-down returned.
  void TearDown() override {
    EXPECT_EQ(host_.live_handles(), 0) << "every instance's handle is given back";
    RenderTest::TearDown();
  }

  // The record as the module keeps it: one indirection through the handle.
  static spumora::BubbleCache& RecordOf(PF_Handle handle) {
    return *static_cast<spumora::BubbleCache*>(*handle);
  }

  // A failed ASSERT_NE returns from this helper only, which keeps the null handle from being
  // dereferenced; the calling test goes on.
  static void ExpectFresh(PF_Handle handle) {
    ASSERT_NE(handle, nullptr);
    const spumora::BubbleCache& record = RecordOf(handle);
    EXPECT_EQ(record.cached_time, -1);
    EXPECT_EQ(record.speed_sum, 0.0);
    EXPECT_EQ(record.frequency_sum, 0.0);
  }
};

TEST_F(CacheThroughTheModule, EachInstanceHoldsOneFreshRecordUntilItGoes) {
  {
    minihost::Instance first(host_);
    minihost::Instance second(host_);
    EXPECT_EQ(first.sequence_setup_result(), PF_Err_NONE);
    EXPECT_EQ(second.sequence_setup_result(), PF_Err_NONE);
    ExpectFresh(first.sequence_data());
    ExpectFresh(second.sequence_data());
    EXPECT_NE(first.sequence_data(), second.sequence_data());
    EXPECT_EQ(host_.live_handles(), 2);
  }
  // Compared once both instances are gone, so that the locks taken during set-down are counted
  // too.
  EXPECT_EQ(host_.Counts()[HostCall::kLockHandle], host_.Counts()[HostCall::kUnlockHandle]);
}

TEST_F(CacheThroughTheModule, SetupReplacesAHandleItIsGiven) {
  PF_InData in_data{};
  PF_OutData out_data{};
  ASSERT_EQ(host_.Send(PF_Cmd_SEQUENCE_SETUP, in_data, out_data), PF_Err_NONE);
  PF_Handle given = out_data.sequence_data;
  // Values unlike a fresh record's, so that handing back the old record would fail ExpectFresh
  // below.
  RecordOf(given) = {30, 1.0, 2.0};

  // out_data is not cleared between the two sends: it still carries the first handle, while
  // in_data.sequence_data is null.
  ASSERT_EQ(host_.Send(PF_Cmd_SEQUENCE_SETUP, in_data, out_data), PF_Err_NONE);
  EXPECT_NE(out_data.sequence_data, given);
  ExpectFresh(out_data.sequence_data);
  EXPECT_EQ(host_.live_handles(), 1) << "the given handle was disposed of";

  // Set-down is given the handle in in_data; without it the handle would still be live at
  // TearDown.
  in_data.sequence_data = out_data.sequence_data;
  EXPECT_EQ(host_.Send(PF_Cmd_SEQUENCE_SETDOWN, in_data, out_data), PF_Err_NONE);
  EXPECT_EQ(out_data.sequence_data, nullptr);
}

TEST_F(CacheThroughTheModule, ResetupAfterRendersStartsTheInstanceAfresh) {
  minihost::Instance instance(host_);
  const minihost::World layer = render_test::TestLayer(minihost::Depth::k8, 40, 30);
  minihost::RenderSettings settings;
  minihost::RenderOutput out;
  for (int32_t time = 0; time < 4; ++time) {
    settings.current_time = time;
    instance.Render(layer, settings, out);
    ASSERT_EQ(out.result, PF_Err_NONE);
  }
  ASSERT_EQ(RecordOf(instance.sequence_data()).cached_time, 3);

  // Leaves the re-set-up's own calls as the only ones counted below.
  host_.ResetCounts();
  EXPECT_EQ(instance.SequenceResetup(), PF_Err_NONE);
  ExpectFresh(instance.sequence_data());
  EXPECT_EQ(host_.live_handles(), 1);
  EXPECT_EQ(host_.Counts()[HostCall::kDisposeHandle], 1);
}

TEST_F(CacheThroughTheModule, SetdownWithoutSequenceDataDisposesNothing) {
  PF_InData in_data{};
  PF_OutData out_data{};
  EXPECT_EQ(host_.Send(PF_Cmd_SEQUENCE_SETDOWN, in_data, out_data), PF_Err_NONE);
  EXPECT_EQ(out_data.sequence_data, nullptr);
  EXPECT_EQ(host_.Counts()[HostCall::kDisposeHandle], 0);
}

TEST_F(CacheThroughTheModule, NoHandleFromTheHostIsReportedAsOutOfMemory) {
  for (PF_Cmd command : {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP}) {
    SCOPED_TRACE(command);
    host_.ClearFaults();
    host_.AddFault(FaultPlan{HostCall::kNewHandle, 0, 0, true});
    PF_InData in_data{};
    PF_OutData out_data{};
    // A flag set beforehand shows that the error flag is added to out_flags and does not overwrite
    // them.
    out_data.out_flags = PF_OutFlag_DEEP_COLOR_AWARE;
    EXPECT_EQ(host_.Send(command, in_data, out_data), PF_Err_OUT_OF_MEMORY);
    EXPECT_STREQ(out_data.return_msg, "Out of memory.. 1:1");
    EXPECT_EQ(out_data.out_flags, PF_OutFlag_DISPLAY_ERROR_MESSAGE | PF_OutFlag_DEEP_COLOR_AWARE);
    EXPECT_EQ(out_data.sequence_data, nullptr);
  }
  host_.ClearFaults();

  // The fault has to be in place before the Instance is constructed, because the constructor sends
  // set-up.
  host_.AddFault(FaultPlan{HostCall::kNewHandle, 0, 0, true});
  minihost::Instance instance(host_);
  EXPECT_EQ(instance.sequence_setup_result(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(instance.sequence_data(), nullptr);
}

}  // namespace
