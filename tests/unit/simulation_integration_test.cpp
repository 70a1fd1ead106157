#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cache/sequence_cache.h"
#include "params/params.h"
#include "simulation/time_integration.h"

namespace spumora {
namespace {

// A host that answers parameter check-outs from a function of (index, time) and records every
// check-out and check-in, and can refuse the nth call of either.
struct FakeParamHost {
  struct Checkout {
    int32_t index;
    int32_t time;
    int32_t time_step;
    uint32_t time_scale;
  };
  std::function<PF_Fixed(int32_t index, int32_t time)> raw_value = [](int32_t, int32_t) {
    return PF_Fixed(65536);
  };
  std::vector<Checkout> checkouts;
  int checkins = 0;
  int refuse_call = 0;  // 1-based among check-outs and check-ins together; 0: none
  PF_Err refusal = 7;
  int calls = 0;

  PF_InData in_data{};

  FakeParamHost(int32_t T, int32_t time_step, int32_t lts, uint32_t ts) {
    in_data.inter.checkout_param = &CheckoutParam;
    in_data.inter.checkin_param = &CheckinParam;
    in_data.effect_ref = this;
    in_data.current_time = T;
    in_data.time_step = time_step;
    in_data.local_time_step = lts;
    in_data.time_scale = ts;
  }

  bool Refuses() { return ++calls == refuse_call; }

  static FakeParamHost& Of(PF_ProgPtr ref) { return *static_cast<FakeParamHost*>(ref); }
  static PF_Err CheckoutParam(PF_ProgPtr ref, int32_t index, int32_t time, int32_t time_step,
                              uint32_t time_scale, PF_ParamDef* def) {
    FakeParamHost& host = Of(ref);
    host.checkouts.push_back({index, time, time_step, time_scale});
    if (host.Refuses()) return host.refusal;
    *def = PF_ParamDef{};
    def->param_type = PF_Param_FIX_SLIDER;
    def->u.fd.value = host.raw_value(index, time);
    return PF_Err_NONE;
  }
  static PF_Err CheckinParam(PF_ProgPtr ref, PF_ParamDef*) {
    FakeParamHost& host = Of(ref);
    ++host.checkins;
    return host.Refuses() ? host.refusal : PF_Err_NONE;
  }
};

// A cache handle as the host lays it out: one indirection to the record.
struct CacheHandle {
  BubbleCache record;
  void* block = &record;
  PF_Handle handle() { return &block; }
};

TEST(IntegrateFromZero, SumsWholeLayerFramesAtTheirStartsSpeedThenFrequency) {
  FakeParamHost host(50, 1, 1, 25);
  host.raw_value = [](int32_t index, int32_t) {
    return index == kParamBubbleSpeed ? 65536 : 32768;
  };
  IntegratedSums sums{};
  ASSERT_EQ(IntegrateFromZero(host.in_data, sums), PF_Err_NONE);
  EXPECT_EQ(sums.speed, 50 * 65536.0);
  EXPECT_EQ(sums.frequency, 50 * 32768.0);
  ASSERT_EQ(host.checkouts.size(), 100u);
  EXPECT_EQ(host.checkins, 100);
  for (size_t i = 0; i < host.checkouts.size(); ++i) {
    const FakeParamHost::Checkout& c = host.checkouts[i];
    EXPECT_EQ(c.index, i % 2 == 0 ? kParamBubbleSpeed : kParamWobbleFrequency);
    EXPECT_EQ(c.time, int32_t(i / 2));
    EXPECT_EQ(c.time_step, 1);
    EXPECT_EQ(c.time_scale, 25u);
  }
}

TEST(IntegrateFromZero, SamplesThePartialStepAtTheEndOfItsLayerFrame) {
  FakeParamHost host(49, 1, 2, 30);
  host.raw_value = [](int32_t index, int32_t time) {
    return PF_Fixed(index == kParamBubbleSpeed ? 1000 + time : 2000 + time);
  };
  IntegratedSums sums{};
  ASSERT_EQ(IntegrateFromZero(host.in_data, sums), PF_Err_NONE);
  double speed = 0, frequency = 0;
  for (int32_t t = 0; t <= 46; t += 2) {
    speed += 1000 + t;
    frequency += 2000 + t;
  }
  speed += 0.5 * 1050;
  frequency += 0.5 * 2050;
  EXPECT_EQ(sums.speed, speed);
  EXPECT_EQ(sums.frequency, frequency);
  ASSERT_EQ(host.checkouts.size(), 50u);
  EXPECT_EQ(host.checkouts[46].time, 46);
  EXPECT_EQ(host.checkouts[48].time, 50);  // (n + 1) x lts, not n x lts
  EXPECT_EQ(host.checkouts[49].time, 50);
  for (const FakeParamHost::Checkout& c : host.checkouts) EXPECT_EQ(c.time_step, 2);
}

TEST(IntegrateFromZero, StopsAtTheFirstHostErrorWithoutCheckingInARefusedCheckout) {
  struct Case {
    int refuse_call;  // calls alternate check-out, check-in: odd ones are check-outs
    size_t checkouts;
    int checkins;
  };
  const Case cases[] = {{1, 1, 0}, {2, 1, 1}, {3, 2, 1}, {8, 4, 4}, {11, 6, 5}};
  for (const Case& c : cases) {
    FakeParamHost host(10, 1, 1, 25);
    host.refuse_call = c.refuse_call;
    IntegratedSums sums{};
    EXPECT_EQ(IntegrateFromZero(host.in_data, sums), host.refusal) << c.refuse_call;
    EXPECT_EQ(host.checkouts.size(), c.checkouts) << c.refuse_call;
    EXPECT_EQ(host.checkins, c.checkins) << c.refuse_call;
  }
}

TEST(IntegrateThroughCache, RecomputesFromZeroUnlessTheCacheHoldsThePreviousFrame) {
  struct Case {
    BubbleCache before;
    int32_t T;
    double speed;  // S with constant speed 1 (raw 65536)
  };
  const Case cases[] = {
      {{-1, 0.0, 0.0}, 50, 50 * 65536.0},
      {{49, 49 * 65536.0, 0.0}, 50, 50 * 65536.0},
      {{49, 1000.0, 0.0}, 50, 1000.0 + 65536.0},  // incremental: the cached sum is trusted
      {{48, 1000.0, 0.0}, 50, 50 * 65536.0},
      {{-1, 0.0, 0.0}, 0, 0.0},  // a fresh cache at time 0 is no predecessor
      {{0, 0.0, 0.0}, 1, 65536.0},
  };
  for (const Case& c : cases) {
    FakeParamHost host(c.T, 1, 1, 25);
    CacheHandle cache{c.before};
    IntegratedSums sums{};
    ASSERT_EQ(IntegrateThroughCache(host.in_data, cache.handle(), sums), PF_Err_NONE);
    EXPECT_EQ(sums.speed, c.speed) << c.before.cached_time << " -> " << c.T;
    EXPECT_EQ(cache.record.cached_time, c.T);
    EXPECT_EQ(cache.record.speed_sum, c.speed);
    EXPECT_EQ(cache.record.frequency_sum, sums.frequency);
  }
}

TEST(IntegrateThroughCache, TheIncrementalStepSamplesAtTheFrameTimeWithTheHostsTimeStep) {
  FakeParamHost host(50, 3, 1, 25);
  host.raw_value = [](int32_t index, int32_t) {
    return index == kParamBubbleSpeed ? 98304 : 16384;
  };
  CacheHandle cache{{49, 10.0, 20.0}};
  IntegratedSums sums{};
  ASSERT_EQ(IntegrateThroughCache(host.in_data, cache.handle(), sums), PF_Err_NONE);
  EXPECT_EQ(sums.speed, 10.0 + 98304.0);
  EXPECT_EQ(sums.frequency, 20.0 + 16384.0);
  ASSERT_EQ(host.checkouts.size(), 2u);
  for (const FakeParamHost::Checkout& c : host.checkouts) {
    EXPECT_EQ(c.time, 50);
    EXPECT_EQ(c.time_step, 3);
  }
  EXPECT_EQ(host.checkouts[0].index, kParamBubbleSpeed);
  EXPECT_EQ(host.checkouts[1].index, kParamWobbleFrequency);
}

TEST(IntegrateThroughCache, AHostErrorLeavesTheCacheAsItWas) {
  FakeParamHost host(30, 1, 1, 25);
  host.refuse_call = 17;
  const BubbleCache before{12, 3.0, 4.0};
  CacheHandle cache{before};
  IntegratedSums sums{};
  EXPECT_EQ(IntegrateThroughCache(host.in_data, cache.handle(), sums), host.refusal);
  EXPECT_EQ(cache.record.cached_time, before.cached_time);
  EXPECT_EQ(cache.record.speed_sum, before.speed_sum);
  EXPECT_EQ(cache.record.frequency_sum, before.frequency_sum);
}

}  // namespace
}  // namespace spumora
