// The host's own checks, driven by small in-process effects that misbehave on purpose: what is
// borrowed and not given back shows in Outstanding(), what is misused in Misuse(), and fault
// plans make exactly the calls they name fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "minihost/host.h"

namespace {

using minihost::EffectModule;
using minihost::FaultPlan;
using minihost::Host;
using minihost::HostCall;

// Sends one command to an in-process effect and returns what it left in return_msg.
std::string RunOnce(Host& host) {
  // Zero-initialised, so return_msg starts as an empty string: fakes can append to it with strcat,
  // and one that writes nothing makes RunOnce return "". The fakes reach suites and callbacks
  // through in, which starts out empty, so Send has to supply those pointers.
  PF_InData in{};
  PF_OutData out{};
  host.Send(PF_Cmd_ABOUT, in, out);
  return out.return_msg;
}

const SPBasicSuite& Basic(const PF_InData* in) { return *in->pica_basicP; }
const PF_UtilCallbacks& Utils(const PF_InData* in) { return *in->utils; }

// The unary plus turns the captureless lambda into a plain function pointer, which a table or
// constant can hold. The body is a single macro argument and braces do not protect commas, so a
// comma outside parentheses would split it. PF_Err_NONE is returned whatever the calls answered;
// results show only in return_msg and the host's records.
#define FAKE_EFFECT(body)                                                                        \
  +[](PF_Cmd, PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_EffectWorld*, void*) -> PF_Err { \
    (void)in;                                                                                    \
    (void)out;                                                                                   \
    body;                                                                                        \
    return PF_Err_NONE;                                                                          \
  }

// Each row gets a host of its own, and both lists are compared whole, so a surplus line fails a
// row just as a missing one does.
TEST(HostBalance, ShowsWhatAnEffectKeepsOrMisuses) {
  struct Case {
    const char* what;
    PF_MainEntryFunc effect;
    const char* outstanding;  // the one line expected, or "" for none
    const char* misuse;
  };
  // Suites are booked by name and version together: acquiring version 2 and releasing version 1
  // leaves version 2 outstanding and also reports version 1 as not held. A second dispose is
  // misuse only, since the first already took the handle off the books.
  const Case cases[] = {
      {"gives everything back", FAKE_EFFECT({
         const void* suite = nullptr;
         Basic(in).AcquireSuite("PF Sampling8 Suite", 1, &suite);
         Basic(in).ReleaseSuite("PF Sampling8 Suite", 1);
         PF_Handle h = Utils(in).host_new_handle(24);
         Utils(in).host_lock_handle(h);
         Utils(in).host_unlock_handle(h);
         Utils(in).host_dispose_handle(h);
         PF_ParamDef def;
         in->inter.checkout_param(in->effect_ref, 0, 0, 1, 25, &def);
         in->inter.checkin_param(in->effect_ref, &def);
       }),
       "", ""},
      {"keeps a suite", FAKE_EFFECT({
         const void* suite = nullptr;
         Basic(in).AcquireSuite("PF Sampling16 Suite", 1, &suite);
       }),
       "suite \"PF Sampling16 Suite\" version 1 acquired 1 more time(s) than released", ""},
      {"releases a suite it never had", FAKE_EFFECT(Basic(in).ReleaseSuite("PF World Suite", 2)),
       "", "ReleaseSuite of \"PF World Suite\" version 2, which is not held"},
      {"releases a suite under another version", FAKE_EFFECT({
         const void* suite = nullptr;
         Basic(in).AcquireSuite("PF World Suite", 2, &suite);
         Basic(in).ReleaseSuite("PF World Suite", 1);
       }),
       "suite \"PF World Suite\" version 2 acquired 1 more time(s) than released",
       "ReleaseSuite of \"PF World Suite\" version 1, which is not held"},
      {"keeps a handle", FAKE_EFFECT(Utils(in).host_new_handle(8)),
       "1 handle(s) neither disposed of nor held as sequence data", ""},
      {"disposes of a handle twice", FAKE_EFFECT({
         PF_Handle h = Utils(in).host_new_handle(8);
         Utils(in).host_dispose_handle(h);
         Utils(in).host_dispose_handle(h);
       }),
       "", "host_dispose_handle: a handle already disposed of"},
      {"locks a handle after disposing of it", FAKE_EFFECT({
         PF_Handle h = Utils(in).host_new_handle(8);
         Utils(in).host_dispose_handle(h);
         if (Utils(in).host_lock_handle(h)) std::strcpy(out->return_msg, "lock gave a block");
       }),
       "", "host_lock_handle: a handle already disposed of"},
      {"disposes of a handle the host never made", FAKE_EFFECT({
         void* block = nullptr;
         Utils(in).host_dispose_handle(&block);
       }),
       "", "host_dispose_handle: a handle the host never made"},
      {"keeps a parameter checked out", FAKE_EFFECT({
         PF_ParamDef def;
         in->inter.checkout_param(in->effect_ref, 0, 0, 1, 25, &def);
       }),
       "parameter 0 checked out and not checked in", ""},
      {"checks in a definition it never checked out", FAKE_EFFECT({
         PF_ParamDef def{};
         in->inter.checkin_param(in->effect_ref, &def);
       }),
       "", "checkin_param of a definition that holds no check-out"},
      {"passes an effect reference of its own", FAKE_EFFECT({
         PF_EffectWorld world{};
         Utils(in).fill(&world, nullptr, nullptr, &world);
       }),
       "", "fill: an effect reference that is not the current call's"},
      {"registers a control under an id other than its index", FAKE_EFFECT({
         PF_ParamDef def{};
         def.param_type = PF_Param_FIX_SLIDER;
         def.id = 2;
         in->inter.add_param(in->effect_ref, -1, &def);
       }),
       "", "add_param: refused id 2 at index 1"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<EffectModule> module = EffectModule::FromEntry(c.effect, {});
    Host host(*module);
    // Only the row that locks a disposed handle can write a message, so there an empty answer
    // shows that the lock returned null.
    EXPECT_EQ(RunOnce(host), "") << c.what;
    const std::vector<std::string> none;
    // An empty expectation must become an empty vector; wrapping "" directly would give a vector
    // holding one empty string and fail the rows that expect nothing.
    EXPECT_EQ(host.Outstanding(), *c.outstanding ? std::vector<std::string>{c.outstanding} : none)
        << c.what;
    EXPECT_EQ(host.Misuse(), *c.misuse ? std::vector<std::string>{c.misuse} : none) << c.what;
  }
}

// Three calls of one kind; return_msg shows what each answered.
const PF_MainEntryFunc kThreeHandles = FAKE_EFFECT({
  for (int i = 0; i < 3; ++i) {
    PF_Handle h = Utils(in).host_new_handle(4);
    std::strcat(out->return_msg, h ? "handle " : "none ");
    // A refused call returns null, which leaves nothing to dispose of. A granted handle goes back
    // within its own pass, so Outstanding() stays empty whichever calls a plan refuses.
    if (h) Utils(in).host_dispose_handle(h);
  }
});
const PF_MainEntryFunc kThreeFills = FAKE_EFFECT({
  PF_EffectWorld world{};
  for (int i = 0; i < 3; ++i) {
    char answer[16];
    std::snprintf(answer, sizeof answer, "%d ",
                  Utils(in).fill(in->effect_ref, nullptr, nullptr, &world));
    std::strcat(out->return_msg, answer);
  }
});
const PF_MainEntryFunc kTwoSuites = FAKE_EFFECT({
  for (const char* name : {"PF World Suite", "PF Sampling8 Suite"}) {
    // Reset on each pass, so "+suite" reflects this acquire and not the one before.
    const void* suite = nullptr;
    const int32_t version = std::strcmp(name, "PF World Suite") == 0 ? 2 : 1;
    // The code and the pointer are reported apart because a plan can withhold the suite while
    // still answering 0, which shows as "0 " without "+suite".
    const int32_t err = Basic(in).AcquireSuite(name, version, &suite);
    char answer[32];
    std::snprintf(answer, sizeof answer, "%d%s ", err, suite ? "+suite" : "");
    std::strcat(out->return_msg, answer);
    // A refused acquire holds nothing, and releasing a suite that is not held counts as misuse.
    if (suite) Basic(in).ReleaseSuite(name, version);
  }
});

TEST(HostFaults, FailExactlyTheCallsThePlanNames) {
  struct Case {
    const char* what;
    PF_MainEntryFunc effect;
    std::vector<FaultPlan> plans;
    const char* answers;
  };
  // A plan's first number picks the call, counted from 1, with 0 for every call; the second is the
  // code answered, and true makes the call hand out nothing. A suite name narrows the count to
  // acquires of that suite: the Sampling8 acquire is the second one kTwoSuites makes, yet number 1
  // hits it.
  const Case cases[] = {
      {"no plan", kThreeHandles, {}, "handle handle handle "},
      {"the second handle",
       kThreeHandles,
       {{HostCall::kNewHandle, 2, 0, true}},
       "handle none handle "},
      {"every handle", kThreeHandles, {{HostCall::kNewHandle, 0, 0, true}}, "none none none "},
      {"the first and third fill",
       kThreeFills,
       {{HostCall::kFill, 1, 77}, {HostCall::kFill, 3, 78}},
       "77 0 78 "},
      {"a plan with code 0 changes nothing", kThreeFills, {{HostCall::kFill, 0, 0}}, "0 0 0 "},
      {"no world suite",
       kTwoSuites,
       {{HostCall::kAcquireSuite, 0, 0, true, "PF World Suite"}},
       "0 0+suite "},
      {"a refused sampling suite",
       kTwoSuites,
       {{HostCall::kAcquireSuite, 1, 99, false, "PF Sampling8 Suite"}},
       "0+suite 99 "},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<EffectModule> module = EffectModule::FromEntry(c.effect, {});
    Host host(*module);
    for (const FaultPlan& plan : c.plans) host.AddFault(plan);
    EXPECT_EQ(RunOnce(host), c.answers) << c.what;
    host.ClearFaults();
    EXPECT_EQ(host.Outstanding(), std::vector<std::string>{}) << c.what;
  }
}

TEST(HostFaults, RefusesPlansForCallsThatCannotFail) {
  const std::unique_ptr<EffectModule> module = EffectModule::FromEntry(kThreeFills, {});
  Host host(*module);
  for (HostCall call : {HostCall::kCos, HostCall::kSqrt, HostCall::kSprintf, HostCall::kStrcpy,
                        HostCall::kDisposeHandle, HostCall::kUnlockHandle}) {
    // Code 5 would change an answer if the plan were accepted; AddFault has to throw as soon as it
    // is given the plan, before any command is sent.
    EXPECT_THROW(host.AddFault(FaultPlan{call, 1, 5}), std::invalid_argument) << HostCallName(call);
  }
}

TEST(HostCounts, CountEveryCallOfSeveralThreadsAndKeepHandlesApart) {
  const std::unique_ptr<EffectModule> module =
      EffectModule::FromEntry(FAKE_EFFECT({
                                for (int i = 0; i < 200; ++i) {
                                  PF_Handle h = Utils(in).host_new_handle(sizeof(int));
                                  *static_cast<int*>(Utils(in).host_lock_handle(h)) = i;
                                  // Reads the value back through the handle itself, which points
                                  // to the block's pointer. Had another thread been given the same
                                  // block, its own counter value could have replaced this one.
                                  if (*static_cast<int*>(*h) != i)
                                    std::strcpy(out->return_msg, "a handle was shared");
                                  Utils(in).host_unlock_handle(h);
                                  Utils(in).host_dispose_handle(h);
                                  Utils(in).ansi.cos(0.5);
                                }
                              }),
                              {});
  Host host(*module);
  std::vector<std::thread> threads;
  std::vector<std::string> answers(8);
  // Capturing the loop's reference binds to the vector element, not to the loop variable, so each
  // thread still writes its own string after the loop has moved on. The vector must not be resized
  // while the threads run.
  for (std::string& answer : answers) threads.emplace_back([&] { answer = RunOnce(host); });
  // All threads must have finished before the answers are read and the totals compared.
  for (std::thread& thread : threads) thread.join();
  for (const std::string& answer : answers) EXPECT_EQ(answer, "");
  const minihost::CallCounts counts = host.Counts();
  // Eight threads of 200 rounds make 1600 calls of each kind; an update lost between threads would
  // leave a smaller total.
  EXPECT_EQ(counts[HostCall::kNewHandle], 8 * 200);
  EXPECT_EQ(counts[HostCall::kDisposeHandle], 8 * 200);
  EXPECT_EQ(counts[HostCall::kCos], 8 * 200);
  EXPECT_EQ(host.live_handles(), 0);
  EXPECT_EQ(host.Misuse(), std::vector<std::string>{});
  host.ResetCounts();
  EXPECT_EQ(host.Counts()[HostCall::kNewHandle], 0);
}

}  // namespace
