// Work that one thread splits into bands and that idle threads may take a share of: a frame's
// deflate, so that the renderer's threads that have no frame left help with the frames still in
// hand. The bands are the same whichever threads run them, so the result never depends on how
// many help.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace imageio {

// `count` bands, band(0) to band(count - 1), each run once on the thread that owns them or on a
// thread in HelpWithBands, offered in order as the owner has them ready. Used by one owner thread.
class Bands {
 public:
  Bands(size_t count, std::function<void(size_t)> band);
  // Unfinished (the owner failed on the way): bands not yet taken are dropped, and it waits for
  // those other threads are running.
  ~Bands();
  Bands(const Bands&) = delete;
  Bands& operator=(const Bands&) = delete;

  // The next band may run from now on.
  void Offer();
  // Runs offered bands no thread has taken, oldest first, until at most `left` are waiting.
  void RunWaiting(size_t left);
  // Offers the rest, runs what no thread has taken, and returns when every band has run; the
  // first exception a band threw is rethrown here.
  void Finish();

  struct Job;

 private:
  std::unique_ptr<Job> job_;
};

// Runs band(0) to band(count - 1), all offered at once: Bands(count, band).Finish().
void RunBands(size_t count, const std::function<void(size_t)>& band);

// Runs bands of other threads' Bands while `keep_helping` says so (asked at least every
// millisecond). Never throws: a band's failure goes to the Bands it belongs to.
void HelpWithBands(const std::function<bool()>& keep_helping);

}  // namespace imageio
