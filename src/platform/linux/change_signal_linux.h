// The state behind a Linux ChangeSignal: a word saying whether it is set and
// how many threads sleep on it, and an epoll set those threads sleep in. The
// set holds an eventfd that Set writes, and the queue of each private
// change notifier (change_notifier_linux.h) a request has armed the signal
// on, so that the kernel wakes a thread whose key changed itself, with no
// other thread passing the change on.
//
// A queue is in the sets of all the signals armed on it, each added as
// exclusive: an event wakes one thread asleep in one of them, and that
// thread reads the queue and sets the signals the events concern. The
// kernel chooses among the threads asleep at that moment, so no thread
// waits for another to read for it, and none hands anything on when it
// goes; an event that comes while none sleeps is found by the next to wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/change_signal.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/wait_on_word.h"

namespace zorvamx::platform {

namespace standin {
class ChangeNotifier;
}  // namespace standin

struct ChangeSignal::Impl {
  static constexpr uint32_t kSignalled = 1u;
  static constexpr uint32_t kSleeper = 1u << 1;  // bits 1.. count threads in epoll_wait

  // Null when the system cannot make the descriptors.
  static std::shared_ptr<Impl> Create();

  // Sets the signal and wakes a sleeper. The caller keeps this object alive
  // through the call.
  void Set();
  // Takes the signal if it is there.
  bool TryConsume();
  // Sleeps until set, a queue in the set has something to read (which is
  // then read), the deadline or spuriously. False when the set cannot be
  // waited on.
  bool WaitOnce(const WaitDeadline& deadline);

  // The queue of `notifier` joins the set while any watch of it has the
  // signal attached (one Attach for each, one Detach when it goes).
  void Attach(standin::ChangeNotifier* notifier);
  void Detach(standin::ChangeNotifier* notifier);

  std::atomic<uint32_t> word{0};

 private:
  struct Polled {
    standin::ChangeNotifier* notifier;
    int queue;  // the descriptor added to the set
    size_t attached;
  };

  Impl(standin::UniqueFd wake, standin::UniqueFd set)
      : wake_(std::move(wake)), set_(std::move(set)), wakeFd_(wake_.get()) {}
  // In a forked child: the descriptors are the parent's too, so a sleeper
  // here could take a wake-up meant for the parent. The child makes its own
  // at its first wait. False when it cannot. mutex_ held.
  bool OwnDescriptors();

  std::mutex mutex_;        // guards everything below but wakeFd_
  standin::UniqueFd wake_;  // an eventfd, edge-triggered in the set
  standin::UniqueFd set_;   // the epoll set
  // What Set writes, read with no lock (the child of a fork might find one
  // held by a thread it does not have). The eventfds of the processes this
  // one was forked from stay open until this object goes, so that a Set
  // racing the child's first wait still writes to an eventfd.
  std::atomic<int> wakeFd_;
  std::vector<standin::UniqueFd> inheritedWakes_;
  uint64_t forkGeneration_ = 0;  // of the process the descriptors were made in
  std::vector<Polled> polled_;   // usually one at most
};

}  // namespace zorvamx::platform
