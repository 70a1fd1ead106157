// The cache handle's life and the locked copies of its record, against a small host of handle
// callbacks that fills new blocks with junk and keeps every handle's state.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cache/sequence_cache.h"

namespace spumora {
namespace {

// Runs set-up, re-set-up and set-down of the bubble cache's handle against a host that records
// what is done to each handle. The fixture puts its callbacks in utils_, and the tests pass
// in_data_ and out_data_ to the functions under test; a callback then finds the fixture through
// the static active pointer and updates the handle's state. A disposed handle keeps its entry, so
// later use of it is noticed, and the destructor turns remaining locks and recorded misuse into
// failures. The last two tests copy records directly, the final one from several threads.
struct HandleState {
  uint64_t size = 0;
  int locks = 0;
  bool disposed = false;
};

class HandleHost : public ::testing::Test {
 protected:
  HandleHost() {
    // The callbacks are plain function pointers with no argument for the fixture, so this must be
    // set before any of them can run.
    active = this;
    utils_.host_new_handle = &NewHandle;
    utils_.host_lock_handle = &LockHandle;
    utils_.host_unlock_handle = &UnlockHandle;
    utils_.host_dispose_handle = &DisposeHandle;
    utils_.ansi.strcpy = &HostStrcpy;
    in_data_.utils = &utils_;
  }
  // Blocks of disposed handles were already freed in DisposeHandle, so only live ones are freed
  // here, but the pointer cell of every handle is deleted. Keeping the cells until now means a new
  // handle can never get the address of a disposed one, which the tests rely on to tell them
  // apart.
  ~HandleHost() override {
    for (const auto& [handle, state] : handles_) {
      EXPECT_EQ(state.locks, 0) << "handle left locked";
      if (!state.disposed) std::free(*handle);
      delete handle;
    }
    EXPECT_EQ(misuse_, std::vector<std::string>{});
    active = nullptr;
  }

  static PF_Handle NewHandle(uint64_t size) {
    HandleHost& host = *active;
    // Returns before an entry is made, so a refused request does not count as a handle.
    if (host.refuse_new_handle_) return nullptr;
    void* block = std::malloc(size);
    // Junk instead of zeros, so that a field which set-up fails to write shows up in ExpectFresh.
    std::memset(block, 0xA5, size);
    // A handle is the address of a cell that holds the block's address, which is why locking
    // returns *handle.
    PF_Handle handle = new void*(block);
    host.handles_[handle] = {size, 0, false};
    return handle;
  }
  static void* LockHandle(PF_Handle handle) {
    HandleState& state = active->Known(handle, "lock");
    ++state.locks;
    ++active->lock_calls_;
    return *handle;
  }
  static void UnlockHandle(PF_Handle handle) {
    HandleState& state = active->Known(handle, "unlock");
    if (state.locks == 0)
      active->misuse_.push_back("unlock of an unlocked handle");
    else
      --state.locks;
  }
  static void DisposeHandle(PF_Handle handle) {
    HandleState& state = active->Known(handle, "dispose");
    // Known has noted the use after dispose by now; leaving here keeps the block from being freed
    // twice.
    if (state.disposed) return active->misuse_.push_back("double dispose");
    state.disposed = true;
    std::free(*handle);
  }
  static char* HostStrcpy(char* dest, const char* src) {
    ++active->strcpy_calls_;
    return std::strcpy(dest, src);
  }

  HandleState& Known(PF_Handle handle, const char* what) {
    auto found = handles_.find(handle);
    if (found == handles_.end()) {
      misuse_.push_back(std::string(what) + " of a handle never made");
      // Gives the caller a state to change without adding the stray handle to handles_, whose
      // cells the destructor deletes.
      static HandleState unknown;
      return unknown;
    }
    if (found->second.disposed) misuse_.push_back(std::string(what) + " after dispose");
    return found->second;
  }

  // A handle from an earlier life of the instance, holding sums of rendered frames.
  PF_Handle UsedHandle() {
    PF_Handle handle = NewHandle(sizeof(BubbleCache));
    // All three values differ from a fresh record's -1, 0 and 0, so a record that was kept cannot
    // pass for a new one.
    WriteBubbleCache(handle, {48, 3.0 * 65536, 7.0});
    return handle;
  }

  bool Live(PF_Handle handle) const {
    auto found = handles_.find(handle);
    return found != handles_.end() && !found->second.disposed;
  }
  int LiveCount() const {
    int live = 0;
    for (const auto& entry : handles_) live += !entry.second.disposed;
    return live;
  }

  void ExpectFresh(PF_Handle handle) {
    // Stops here for a null or disposed handle, before the record is read through it.
    ASSERT_TRUE(Live(handle));
    EXPECT_EQ(handles_.at(handle).size, sizeof(BubbleCache));
    const BubbleCache record = ReadBubbleCache(handle);
    EXPECT_EQ(record.cached_time, -1);
    EXPECT_EQ(record.speed_sum, 0.0);
    EXPECT_EQ(record.frequency_sum, 0.0);
  }

  // Before the call under test, the caller must set PF_OutFlag_DEEP_COLOR_AWARE in out_flags and
  // have strcpy_calls_ at 0, or the checks below fail.
  void ExpectOutOfMemory(PF_Err result) {
    EXPECT_EQ(result, PF_Err_OUT_OF_MEMORY);
    EXPECT_STREQ(out_data_.return_msg, "Out of memory.. 1:1");
    EXPECT_EQ(strcpy_calls_, 1) << "the message goes through the host's strcpy";
    EXPECT_EQ(out_data_.out_flags, PF_OutFlag_DISPLAY_ERROR_MESSAGE | PF_OutFlag_DEEP_COLOR_AWARE)
        << "the flag is added to those already set";
    EXPECT_EQ(out_data_.sequence_data, nullptr);
    EXPECT_EQ(LiveCount(), 0);
  }

  static inline HandleHost* active = nullptr;

  PF_UtilCallbacks utils_{};
  PF_InData in_data_{};
  PF_OutData out_data_{};
  std::map<PF_Handle, HandleState> handles_;
  std::vector<std::string> misuse_;
  bool refuse_new_handle_ = false;
  int lock_calls_ = 0;
  int strcpy_calls_ = 0;
};

TEST_F(HandleHost, SetupMakesAFreshRecordThroughTheLockedAddress) {
  EXPECT_EQ(SequenceSetup(in_data_, out_data_), PF_Err_NONE);
  // One lock for writing the new record; the destructor checks that it was released.
  EXPECT_EQ(lock_calls_, 1);
  ExpectFresh(out_data_.sequence_data);
  EXPECT_EQ(LiveCount(), 1);
  EXPECT_EQ(out_data_.return_msg[0], '\0');
  EXPECT_EQ(out_data_.out_flags, 0);
}

TEST_F(HandleHost, SetupReplacesAHandleItWasGiven) {
  PF_Handle given = UsedHandle();
  out_data_.sequence_data = given;
  EXPECT_EQ(SequenceSetup(in_data_, out_data_), PF_Err_NONE);
  EXPECT_FALSE(Live(given));
  EXPECT_NE(out_data_.sequence_data, given);
  ExpectFresh(out_data_.sequence_data);
  EXPECT_EQ(LiveCount(), 1);
}

TEST_F(HandleHost, SetupWithoutAHandleFromTheHostReportsOutOfMemory) {
  for (bool given : {false, true}) {
    SCOPED_TRACE(given ? "replacing a handle" : "first set-up");
    // Clears the message, flags and handle left by the first pass, so that the second pass is
    // judged on its own results.
    out_data_ = {};
    out_data_.out_flags = PF_OutFlag_DEEP_COLOR_AWARE;
    strcpy_calls_ = 0;
    // UsedHandle gets its block from NewHandle too, so refusal is off while the given handle is
    // made and on again for the call under test.
    refuse_new_handle_ = false;
    if (given) out_data_.sequence_data = UsedHandle();
    refuse_new_handle_ = true;
    // No live handle may remain, so in the second pass the given handle must be disposed even
    // though no replacement could be had.
    ExpectOutOfMemory(SequenceSetup(in_data_, out_data_));
    EXPECT_EQ(lock_calls_, 0);
  }
}

TEST_F(HandleHost, ResetupDiscardsTheRecordItIsHanded) {
  // As a host does, both records carry the instance's handle.
  PF_Handle old = UsedHandle();
  in_data_.sequence_data = old;
  out_data_.sequence_data = old;
  EXPECT_EQ(SequenceResetup(in_data_, out_data_), PF_Err_NONE);
  EXPECT_FALSE(Live(old));
  ExpectFresh(out_data_.sequence_data);
  EXPECT_EQ(LiveCount(), 1);
}

// The old handle is gone by the time the new one is refused, so sequence_data must end as null and
// not keep pointing at the disposed handle.
TEST_F(HandleHost, ResetupWithoutAHandleFromTheHostLeavesNone) {
  PF_Handle old = UsedHandle();
  in_data_.sequence_data = old;
  out_data_.sequence_data = old;
  out_data_.out_flags = PF_OutFlag_DEEP_COLOR_AWARE;
  refuse_new_handle_ = true;
  ExpectOutOfMemory(SequenceResetup(in_data_, out_data_));
  EXPECT_FALSE(Live(old));
}

// The second pass hands over no handle, and set-down must then not call the host's dispose at all,
// since Known has no entry for null.
TEST_F(HandleHost, SetdownDisposesWhatItIsHandedIfAnything) {
  for (bool with_data : {true, false}) {
    SCOPED_TRACE(with_data ? "with sequence data" : "without");
    PF_Handle old = with_data ? UsedHandle() : nullptr;
    in_data_.sequence_data = old;
    out_data_.sequence_data = old;
    EXPECT_EQ(SequenceSetdown(in_data_, out_data_), PF_Err_NONE);
    EXPECT_EQ(out_data_.sequence_data, nullptr);
    EXPECT_EQ(LiveCount(), 0);
  }
}

TEST_F(HandleHost, RecordCopiesCarryAllThreeFieldsWithoutTheHostsLock) {
  ASSERT_EQ(SequenceSetup(in_data_, out_data_), PF_Err_NONE);
  PF_Handle first = out_data_.sequence_data;
  // Cleared so that the second set-up does not take the first handle as one to replace and dispose
  // of it.
  out_data_.sequence_data = nullptr;
  ASSERT_EQ(SequenceSetup(in_data_, out_data_), PF_Err_NONE);
  PF_Handle second = out_data_.sequence_data;
  // Both set-ups locked their handles; counting from 0 again makes the last check cover the copies
  // alone.
  lock_calls_ = 0;

  WriteBubbleCache(first, {50, 50.0 * 65536, 0.25});
  const BubbleCache read = ReadBubbleCache(first);
  EXPECT_EQ(read.cached_time, 50);
  EXPECT_EQ(read.speed_sum, 50.0 * 65536);
  EXPECT_EQ(read.frequency_sum, 0.25);
  EXPECT_EQ(ReadBubbleCache(second).cached_time, -1) << "each instance has its own record";
  EXPECT_EQ(lock_calls_, 0);
}

// Renders of one instance on several threads: every copy in or out is whole, never a mix of
// two write-backs.
TEST_F(HandleHost, ConcurrentCopiesOfOneRecordAreNeverTorn) {
  ASSERT_EQ(SequenceSetup(in_data_, out_data_), PF_Err_NONE);
  PF_Handle handle = out_data_.sequence_data;
  constexpr int kThreads = 4, kRounds = 20000;
  // Each thread counts in its own element, so the counters need no lock, and they are read only
  // after the threads are joined.
  std::vector<int> torn(kThreads, 0);
  std::vector<std::thread> renders;
  for (int t = 0; t < kThreads; ++t) {
    renders.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const BubbleCache seen = ReadBubbleCache(handle);
        // Every write below makes the sums 2 and 3 times the time, so a mix of two writes breaks a
        // relation: time 5 with a speed sum of 12 would count as torn. The products are small
        // whole numbers, which a double holds exactly.
        const double n = seen.cached_time;
        // The fresh record has time -1 with sums of 0, which do not follow that relation, so it is
        // passed over.
        if (seen.cached_time >= 0 && (seen.speed_sum != 2 * n || seen.frequency_sum != 3 * n))
          ++torn[t];
        // No two writes carry the same number, as thread 1 writes 20000 to 39999, so a mix of any
        // two can be told from a whole record.
        const int32_t mine = t * kRounds + i;
        WriteBubbleCache(handle, {mine, 2.0 * mine, 3.0 * mine});
      }
    });
  }
  for (std::thread& render : renders) render.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(torn[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace spumora
