// Orders the controller's view calls among its threads, so that groups of
// calls never interleave and no view call comes once the controller is
// deleted. The thread that runs Initialize never waits here for a worker's
// view call: until Initialize ends, only that thread calls the view, and a
// worker that would update it only marks the view stale. When Initialize
// has made its last group, it opens the view to the workers, who take turns
// from then on, and, if the view was marked stale meanwhile, takes the first
// turn itself for one more refresh (a view no worker holds: no wait).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/condition.h"

namespace zorvamx::controller {

class ViewGate {
 public:
  // The calling thread is the one that initializes.
  ViewGate();
  ViewGate(const ViewGate&) = delete;
  ViewGate& operator=(const ViewGate&) = delete;

  // One group of view calls. A worker waits here while another worker's
  // group runs; a group that is not admitted makes no view call.
  class Group {
   public:
    explicit Group(ViewGate& gate);
    // Made by the initializing thread after its last group: lets the
    // workers in, and is admitted (at once) only when a worker's update was
    // left to this thread.
    enum FinishingInitialize { kFinishingInitialize };
    Group(ViewGate& gate, FinishingInitialize);
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    explicit operator bool() const { return admitted_; }
    // Asked before each view call: false once the gate is shut.
    bool MayCall() const;

   private:
    ViewGate& gate_;
    bool admitted_ = false;
  };

  // No group is admitted from now on; a group in progress goes on. True when
  // the calling thread is inside a group itself (a view call deleting the
  // controller): the gate is then shut at once.
  bool Close();
  // No view call at all from now on, not even in a group in progress.
  void Shut();
  bool closed() const;

 private:
  enum class Phase { kInitializing, kRunning, kClosing, kShut };

  mutable std::mutex mutex_;
  platform::Condition free_;
  Phase phase_ = Phase::kInitializing;
  const uint64_t initializingThread_;
  uint64_t owner_ = 0;  // the thread inside a group, 0 when none is
  bool stale_ = false;  // a worker's update was left to the initializing thread
};

}  // namespace zorvamx::controller
