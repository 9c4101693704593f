// Memory: what each live controller holds (heap, resident memory, threads)
// against four parked bare threads, and whether 10,000 create/Initialize/
// delete cycles leave anything behind, against as many thread cycles.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "ZORVAMXAPOGUILibrary.h"
#include "benchmarks.h"
#include "bench_support.h"
#include "lifecycle_cases.h"
#include "platform/tooling/process_probe.h"

namespace zorvamx::bench {

namespace {

struct Snapshot {
  int64_t heap, resident;
  int threads;
  static Snapshot Take() {
    return {platform::HeapInUseBytes(), platform::ResidentBytes(), platform::ThreadCount()};
  }
};

// Threads of deleted controllers end just after the delete returns.
void SettleThreads(int expected) {
  for (int i = 0; i < 500 && platform::ThreadCount() > expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void PrintPer(const char* what, const Snapshot& before, const Snapshot& after, int count) {
  std::printf("memory     %-10s per item: heap %8.1f KiB  resident %8.1f KiB  threads %.2f\n", what,
              (after.heap - before.heap) / 1024.0 / count,
              (after.resident - before.resident) / 1024.0 / count,
              static_cast<double>(after.threads - before.threads) / count);
}

// Heap and resident memory are split at `middle`; the thread figure spans both halves.
void PrintGrowth(const char* what, const Snapshot& start, const Snapshot& middle,
                 const Snapshot& end, int cycles) {
  std::printf(
      "memory     %-10s %d cycles: heap %+8.1f KiB then %+8.1f KiB  resident %+8.1f "
      "KiB then %+8.1f KiB  threads %+d\n",
      what, cycles, (middle.heap - start.heap) / 1024.0, (end.heap - middle.heap) / 1024.0,
      (middle.resident - start.resident) / 1024.0, (end.resident - middle.resident) / 1024.0,
      end.threads - start.threads);
}

}  // namespace

void RunMemory(const Options& options) {
  BenchRegistry registry;
  const int n = options.memoryControllers;
  ControllerLifecycle(BenchRegistry::EndpointId());  // starts the process-wide parts
  const int baseThreads = platform::ThreadCount();
  SettleThreads(baseThreads);

  // N sets of four parked threads.
  Snapshot beforeThreads = Snapshot::Take();
  {
    std::mutex mutex;
    std::condition_variable release;
    bool go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4 * n; ++i)
      threads.emplace_back([&] {
        std::unique_lock<std::mutex> lock(mutex);
        release.wait(lock, [&] { return go; });
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Snapshot parked = Snapshot::Take();
    PrintPer("4 threads", beforeThreads, parked, n);
    {
      std::lock_guard<std::mutex> lock(mutex);
      go = true;
    }
    release.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

  // N live controllers.
  SettleThreads(baseThreads);
  Snapshot before = Snapshot::Take();
  Snapshot live;
  {
    std::vector<NullView> views(n);
    std::vector<ZORVAMXGUIControllerInterface*> controllers;
    for (int i = 0; i < n; ++i) {
      controllers.push_back(CreateZORVAMXGUIController(&views[i], BenchRegistry::EndpointId()));
      controllers.back()->Initialize();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    live = Snapshot::Take();
    for (ZORVAMXGUIControllerInterface* controller : controllers) delete controller;
  }
  PrintPer("controller", before, live, n);
  SettleThreads(baseThreads);

  // Cycles, each side in two halves: growth in the second half is a leak.
  const int half = options.memoryCycles / 2;
  auto cycleGrowth = [&](const char* what, void (*cycle)()) {
    for (int i = 0; i < 100; ++i) cycle();
    SettleThreads(baseThreads);
    Snapshot start = Snapshot::Take();
    for (int i = 0; i < half; ++i) cycle();
    SettleThreads(baseThreads);
    Snapshot middle = Snapshot::Take();
    for (int i = 0; i < half; ++i) cycle();
    SettleThreads(baseThreads);
    Snapshot end = Snapshot::Take();
    PrintGrowth(what, start, middle, end, 2 * half);
    return end.heap - start.heap;
  };
  int64_t threadGrowth = cycleGrowth("4 threads", [] { FourBareThreads(); });
  int64_t controllerGrowth =
      cycleGrowth("controller", [] { ControllerLifecycle(BenchRegistry::EndpointId()); });
  std::printf(
      "memory     goal no growth over %d cycles (heap growth < 64 KiB): %s (controller "
      "%+.1f KiB, threads %+.1f KiB)\n",
      2 * half, Verdict(controllerGrowth < 64 * 1024), controllerGrowth / 1024.0,
      threadGrowth / 1024.0);
}

}  // namespace zorvamx::bench
