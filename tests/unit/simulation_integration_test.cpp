// The time integration as arithmetic on host times and raw values: the controls come from
// samplers that record what was asked of them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cache/sequence_cache.h"
#include "simulation/time_integration.h"

namespace spumora {
namespace {

// A sampler for the integration from time 0: answers from a function of time, records the times
// asked for, and can refuse its nth call.
struct FromZeroSampler {
  std::function<RawControls(int32_t time)> raw = [](int32_t) { return RawControls{65536, 65536}; };
  std::vector<int32_t> times;
  int refuse_call = 0;  // 1-based; 0: none
  PF_Err refusal = 7;

  PF_Err operator()(int32_t time, RawControls& out) {
    times.push_back(time);
    if (int(times.size()) == refuse_call) return refusal;
    out = raw(time);
    return PF_Err_NONE;
  }
};

// The sampler of the step on from the cached frame: what it answers, and how often it was asked.
struct FrameTimeSampler {
  RawControls answer{65536, 65536};
  int calls = 0;

  RawControls operator()() {
    ++calls;
    return answer;
  }
};

// A cache handle as the host lays it out: one indirection to the record.
struct CacheHandle {
  BubbleCache record;
  void* block = &record;
  PF_Handle handle() { return &block; }
};

TEST(IntegrateFromZero, SumsWholeLayerFramesAtTheirStarts) {
  FromZeroSampler sample;
  sample.raw = [](int32_t) { return RawControls{65536, 32768}; };
  IntegratedSums sums{};
  ASSERT_EQ(IntegrateFromZero(50, 1, sample, sums), PF_Err_NONE);
  EXPECT_EQ(sums.speed, 50 * 65536.0);
  EXPECT_EQ(sums.frequency, 50 * 32768.0);
  ASSERT_EQ(sample.times.size(), 50u);
  for (size_t i = 0; i < sample.times.size(); ++i) EXPECT_EQ(sample.times[i], int32_t(i));
}

TEST(IntegrateFromZero, SamplesThePartialStepAtTheEndOfItsLayerFrame) {
  FromZeroSampler sample;
  sample.raw = [](int32_t time) { return RawControls{1000 + time, 2000 + time}; };
  IntegratedSums sums{};
  ASSERT_EQ(IntegrateFromZero(49, 2, sample, sums), PF_Err_NONE);
  double speed = 0, frequency = 0;
  for (int32_t t = 0; t <= 46; t += 2) {
    speed += 1000 + t;
    frequency += 2000 + t;
  }
  speed += 0.5 * 1050;
  frequency += 0.5 * 2050;
  EXPECT_EQ(sums.speed, speed);
  EXPECT_EQ(sums.frequency, frequency);
  ASSERT_EQ(sample.times.size(), 25u);
  EXPECT_EQ(sample.times[23], 46);
  EXPECT_EQ(sample.times[24], 50);  // (n + 1) x lts, not n x lts
}

TEST(IntegrateFromZero, StopsAtTheFirstHostError) {
  for (const int refuse_call : {1, 2, 6}) {
    FromZeroSampler sample;
    sample.refuse_call = refuse_call;
    IntegratedSums sums{};
    EXPECT_EQ(IntegrateFromZero(10, 1, sample, sums), sample.refusal) << refuse_call;
    EXPECT_EQ(sample.times.size(), size_t(refuse_call));
  }
}

TEST(IntegrateThroughCache, RecomputesFromZeroUnlessTheCacheHoldsThePreviousFrame) {
  struct Case {
    BubbleCache before;
    int32_t T;
    double speed;  // S with constant speed 1 (raw 65536)
    bool stepped;
  };
  const Case cases[] = {
      {{-1, 0.0, 0.0}, 50, 50 * 65536.0, false},
      {{49, 49 * 65536.0, 0.0}, 50, 50 * 65536.0, true},
      {{49, 1000.0, 0.0}, 50, 1000.0 + 65536.0, true},  // the cached sum is trusted
      {{48, 1000.0, 0.0}, 50, 50 * 65536.0, false},
      {{-1, 0.0, 0.0}, 0, 0.0, false},  // a fresh cache at time 0 is no predecessor
      {{0, 0.0, 0.0}, 1, 65536.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before.cached_time << " -> " << c.T);
    FromZeroSampler from_zero;
    FrameTimeSampler at_frame;
    CacheHandle cache{c.before};
    IntegratedSums sums{};
    ASSERT_EQ(IntegrateThroughCache(c.T, 1, cache.handle(), from_zero, at_frame, sums),
              PF_Err_NONE);
    EXPECT_EQ(sums.speed, c.speed);
    EXPECT_EQ(at_frame.calls, c.stepped ? 1 : 0);
    EXPECT_EQ(from_zero.times.empty(), c.stepped || c.T == 0);
    EXPECT_EQ(cache.record.cached_time, c.T);
    EXPECT_EQ(cache.record.speed_sum, c.speed);
    EXPECT_EQ(cache.record.frequency_sum, sums.frequency);
  }
}

TEST(IntegrateThroughCache, TheStepOnAddsTheRawControlsAtTheFrameTime) {
  FromZeroSampler from_zero;
  FrameTimeSampler at_frame{RawControls{98304, 16384}};
  CacheHandle cache{{49, 10.0, 20.0}};
  IntegratedSums sums{};
  ASSERT_EQ(IntegrateThroughCache(50, 1, cache.handle(), from_zero, at_frame, sums), PF_Err_NONE);
  EXPECT_EQ(sums.speed, 10.0 + 98304.0);
  EXPECT_EQ(sums.frequency, 20.0 + 16384.0);
}

TEST(IntegrateThroughCache, AHostErrorWhileRecomputingLeavesTheCacheAsItWas) {
  FromZeroSampler from_zero;
  from_zero.refuse_call = 9;
  FrameTimeSampler at_frame;
  const BubbleCache before{12, 3.0, 4.0};
  CacheHandle cache{before};
  IntegratedSums sums{};
  EXPECT_EQ(IntegrateThroughCache(30, 1, cache.handle(), from_zero, at_frame, sums),
            from_zero.refusal);
  EXPECT_EQ(cache.record.cached_time, before.cached_time);
  EXPECT_EQ(cache.record.speed_sum, before.speed_sum);
  EXPECT_EQ(cache.record.frequency_sum, before.frequency_sum);
}

}  // namespace
}  // namespace spumora
