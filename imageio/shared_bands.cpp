#include "imageio/shared_bands.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace imageio {

struct Bands::Job {
  std::function<void(size_t)> band;
  size_t count = 0;
  size_t offered = 0;
  size_t next = 0;  // the first band not yet taken
  size_t done = 0;  // of those taken
  bool listed = false;
  std::exception_ptr error;
  std::condition_variable finished;
};

namespace {

using Job = Bands::Job;

// One lock for every job: a band is a millisecond or more of work, taken a few dozen times a frame.
std::mutex jobs_mutex;
std::condition_variable work_ready;
std::vector<Job*> open_jobs;  // those with bands offered and not yet taken

void List(Job& job) {
  if (job.listed || job.next >= job.offered) return;
  open_jobs.push_back(&job);
  job.listed = true;
  work_ready.notify_all();
}

void Unlist(Job& job) {
  if (!job.listed) return;
  std::erase(open_jobs, &job);
  job.listed = false;
}

// Takes the job's next offered band and runs it without the lock; false when none was waiting.
bool RunNextBand(Job& job, std::unique_lock<std::mutex>& lock) {
  if (job.next >= job.offered) return false;
  const size_t band = job.next++;
  if (job.next == job.offered) Unlist(job);
  lock.unlock();
  std::exception_ptr error;
  try {
    job.band(band);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !job.error) job.error = error;
  // Told under the lock, so the owner cannot return (and free the job) before this is done.
  if (++job.done == job.next) job.finished.notify_all();
  return true;
}

}  // namespace

Bands::Bands(size_t count, std::function<void(size_t)> band) : job_(std::make_unique<Job>()) {
  job_->band = std::move(band);
  job_->count = count;
}

Bands::~Bands() {
  std::unique_lock lock(jobs_mutex);
  Unlist(*job_);
  job_->offered = job_->next;
  job_->finished.wait(lock, [&] { return job_->done == job_->next; });
}

void Bands::Offer() {
  const std::lock_guard lock(jobs_mutex);
  if (job_->offered < job_->count) ++job_->offered;
  List(*job_);
}

void Bands::RunWaiting(size_t left) {
  std::unique_lock lock(jobs_mutex);
  while (job_->offered - job_->next > left && RunNextBand(*job_, lock)) {
  }
}

void Bands::Finish() {
  std::unique_lock lock(jobs_mutex);
  job_->offered = job_->count;
  List(*job_);
  while (RunNextBand(*job_, lock)) {
  }
  job_->finished.wait(lock, [&] { return job_->done == job_->count; });
  if (job_->error) std::rethrow_exception(job_->error);
}

void RunBands(size_t count, const std::function<void(size_t)>& band) {
  if (count == 1) {
    band(0);
    return;
  }
  Bands bands(count, band);
  bands.Finish();
}

void HelpWithBands(const std::function<bool()>& keep_helping) {
  std::unique_lock lock(jobs_mutex);
  while (keep_helping()) {
    if (open_jobs.empty() || !RunNextBand(*open_jobs.front(), lock))
      work_ready.wait_for(lock, std::chrono::milliseconds(1));
  }
}

}  // namespace imageio
