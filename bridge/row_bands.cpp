#include "bridge/row_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace spumora::bridge {
namespace {

// Threads kept in a Windows DLL cannot be joined when it is unloaded (the loader lock is held)
// nor left running code that goes away; until the plug-ins stop them before unloading, Windows
// builds take every band on the calling thread.
#if defined(_WIN32)
constexpr bool kKeepsThreads = false;
#else
constexpr bool kKeepsThreads = true;
#endif

// The view's rows of `band`.
PixelView RowsOf(const PixelView& view, const RowBand& band) {
  PixelView rows = view;
  rows.height = band.bottom - band.top;
  if (view.top_row)
    rows.top_row = static_cast<uint8_t*>(view.top_row) + ptrdiff_t{band.top} * view.row_bytes;
  return rows;
}

// One call's bands, taken one at a time by the calling thread and the workers.
struct BandJob {
  int32_t bands = 1;
  std::function<void(int32_t)> run;  // valid until every band is done
  std::vector<std::exception_ptr> failures;
  std::atomic<int32_t> next{0};
  std::mutex mutex;
  std::condition_variable all_done;
  int32_t done = 0;  // under mutex

  // Runs the next band nobody took; false when there is none.
  bool TakeAndRun() {
    const int32_t band = next.fetch_add(1);
    if (band >= bands) return false;
    try {
      run(band);
    } catch (...) {
      failures[size_t(band)] = std::current_exception();
    }
    std::lock_guard lock(mutex);
    if (++done == bands) all_done.notify_all();
    return true;
  }
  void WaitForAll() {
    std::unique_lock lock(mutex);
    all_done.wait(lock, [this] { return done == bands; });
  }
};

// Threads kept for bands from their first use until the program (or the plug-in) is unloaded.
class Workers {
 public:
  static Workers& Get() {
    static Workers workers;
    return workers;
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void Offer(const std::shared_ptr<BandJob>& job) {
    {
      std::lock_guard lock(mutex_);
      StartUpTo(std::min(job->bands - 1, kMaxBands - 1));
      jobs_.push_back(job);
    }
    wake_.notify_all();
  }
  void Withdraw(const std::shared_ptr<BandJob>& job) {
    std::lock_guard lock(mutex_);
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
  }

 private:
  // Under mutex_. A thread that cannot be started leaves its bands to the calling thread.
  void StartUpTo(int32_t count) {
    while (int32_t(threads_.size()) < count) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      const std::shared_ptr<BandJob> job = jobs_.front();
      lock.unlock();
      const bool ran = job->TakeAndRun();
      lock.lock();
      if (!ran) jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<BandJob>> jobs_;  // those with bands still to take
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace

int32_t BandCountFor(int64_t width, int64_t height, unsigned hardware_threads) {
  if (width <= 0 || height <= 0) return 1;
  const int64_t by_size = std::max<int64_t>(1, width * height / kMinBandPixels);
  const int64_t threads = std::max<int64_t>(1, int64_t{hardware_threads});
  return int32_t(std::min({by_size, threads, int64_t{kMaxBands}, height}));
}

RowBand BandOf(int32_t rows, int32_t band, int32_t bands) {
  const auto edge = [&](int32_t b) { return int32_t(int64_t{rows} * b / bands); };
  return {edge(band), edge(band + 1)};
}

void ForEachBand(int32_t rows, int32_t bands, const std::function<void(const RowBand&)>& work) {
  bands = std::clamp(bands, 1, std::max(1, rows));
  auto job = std::make_shared<BandJob>();
  job->bands = bands;
  job->failures.resize(static_cast<size_t>(bands));
  job->run = [&work, rows, bands](int32_t band) { work(BandOf(rows, band, bands)); };
  const bool shared = kKeepsThreads && bands > 1;
  if (shared) Workers::Get().Offer(job);
  // The calling thread takes bands too, so the frame never waits for a worker that is not yet
  // running (on a busy machine it may take the whole frame itself).
  while (job->TakeAndRun()) {
  }
  if (shared) Workers::Get().Withdraw(job);
  job->WaitForAll();
  for (const std::exception_ptr& failure : job->failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

int32_t CopyBands(const PixelView& view, int32_t bands) {
  const bool moves_bytes =
      view.sample == SampleType::kU8 && view.channels == Channels::kRgba && !view.premultiplied;
  return moves_bytes ? 1 : bands;
}

void CopyIntoWorldInBands(const PixelView& source, minihost::World& world, int32_t bands) {
  if (source.width != world.width() || source.height != world.height())
    throw std::invalid_argument("the image and the effect's world differ in size");
  ForEachBand(source.height, CopyBands(source, bands), [&](const RowBand& band) {
    CopyRowsIntoWorld(RowsOf(source, band), world, band.top);
  });
  world.MarkPixelsChanged();
}

void CopyFromWorldInBands(const minihost::World& world, int32_t left, int32_t top,
                          const PixelView& target, int32_t bands) {
  ForEachBand(target.height, CopyBands(target, bands), [&](const RowBand& band) {
    CopyFromWorld(world, left, top + band.top, RowsOf(target, band));
  });
}

}  // namespace spumora::bridge
