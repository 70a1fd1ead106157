#include "imageio/shared_bands.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace imageio {
namespace {

struct Job {
  const std::function<void(size_t)>* band = nullptr;
  size_t count = 0;
  size_t next = 0;  // the first band not yet taken
  size_t done = 0;
  std::exception_ptr error;
  std::condition_variable finished;
};

// One lock for every job: a band is a millisecond or more of work, taken a few dozen times a frame.
std::mutex jobs_mutex;
std::condition_variable work_ready;
std::vector<Job*> open_jobs;  // those with bands not yet taken

// Takes the job's next band and runs it without the lock; false when none was left.
bool RunNextBand(Job& job, std::unique_lock<std::mutex>& lock) {
  if (job.next >= job.count) return false;
  const size_t band = job.next++;
  if (job.next == job.count) std::erase(open_jobs, &job);
  lock.unlock();
  std::exception_ptr error;
  try {
    (*job.band)(band);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !job.error) job.error = error;
  // Told under the lock, so the owner cannot return (and free the job) before this is done.
  if (++job.done == job.count) job.finished.notify_all();
  return true;
}

}  // namespace

void RunBands(size_t count, const std::function<void(size_t)>& band) {
  if (count == 0) return;
  if (count == 1) {
    band(0);
    return;
  }
  Job job;
  job.band = &band;
  job.count = count;
  std::unique_lock lock(jobs_mutex);
  open_jobs.push_back(&job);
  work_ready.notify_all();
  while (RunNextBand(job, lock)) {
  }
  job.finished.wait(lock, [&] { return job.done == job.count; });
  if (job.error) std::rethrow_exception(job.error);
}

void HelpWithBands(const std::function<bool()>& keep_helping) {
  std::unique_lock lock(jobs_mutex);
  while (keep_helping()) {
    if (open_jobs.empty() || !RunNextBand(*open_jobs.front(), lock))
      work_ready.wait_for(lock, std::chrono::milliseconds(1));
  }
}

}  // namespace imageio
