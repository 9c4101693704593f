/*
 * A group claims the view by storing its thread id in owner_ and clears it on destruction. The
 * mutex guards this state but is not held during view calls, so one of them can reach Close. Phase
 * changes notify free_, so waiting groups recheck and give up.
 */
#include "controller/view_gate.h"

#include "platform/thread.h"

namespace zorvamx::controller {

using platform::CurrentThreadId;

ViewGate::ViewGate() : initializingThread_(CurrentThreadId()) {}

ViewGate::Group::Group(ViewGate& gate) : gate_(gate) {
  const uint64_t self = CurrentThreadId();
  std::unique_lock<std::mutex> lock(gate_.mutex_);
  if (gate_.phase_ == Phase::kInitializing) {
    if (self == gate_.initializingThread_) {
      gate_.owner_ = self;
      admitted_ = true;
    } else {
      gate_.stale_ = true;
    }
    return;
  }
  // A thread already inside a group would wait here for itself, so groups must not nest.
  gate_.free_.Wait(lock, [this] { return gate_.owner_ == 0 || gate_.phase_ != Phase::kRunning; });
  if (gate_.phase_ != Phase::kRunning) return;
  gate_.owner_ = self;
  admitted_ = true;
}

ViewGate::Group::~Group() {
  // A refused group must leave owner_ alone, since it may name another thread.
  if (!admitted_) return;
  std::lock_guard<std::mutex> lock(gate_.mutex_);
  gate_.owner_ = 0;
  gate_.free_.NotifyAll();
}

bool ViewGate::Group::MayCall() const {
  std::lock_guard<std::mutex> lock(gate_.mutex_);
  return gate_.phase_ != Phase::kShut;
}

ViewGate::Group::Group(ViewGate& gate, FinishingInitialize) : gate_(gate) {
  std::lock_guard<std::mutex> lock(gate_.mutex_);
  if (gate_.phase_ != Phase::kInitializing) return;  // closed meanwhile
  gate_.phase_ = Phase::kRunning;
  gate_.free_.NotifyAll();
  if (!gate_.stale_) return;  // nothing left to this thread
  // The mutex has been held since kRunning was set, so no worker can have claimed the view first.
  gate_.owner_ = CurrentThreadId();
  admitted_ = true;
}

bool ViewGate::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool inside = owner_ != 0 && owner_ == CurrentThreadId();
  // The group around this call resumes afterwards, and its next MayCall must return false.
  if (inside)
    phase_ = Phase::kShut;
  else if (phase_ != Phase::kShut)
    phase_ = Phase::kClosing;
  free_.NotifyAll();
  return inside;
}

void ViewGate::Shut() {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = Phase::kShut;
  free_.NotifyAll();
}

bool ViewGate::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return phase_ == Phase::kClosing || phase_ == Phase::kShut;
}

}  // namespace zorvamx::controller
