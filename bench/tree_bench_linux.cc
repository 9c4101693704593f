// Tree shapes of the Linux stand-in: a controller's lifecycle, and a change
// seen by a running controller, with 200,000 other files in both of its
// keys' folders against the same keys alone (time and the whole process's
// CPU); and a walk and a deletion of a chain of 3,000 keys against 3,000
// keys side by side (a walk that grows with depth shows as a ratio well
// above 1).
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "benchmarks.h"
#include "endpoint/property_key_value_name.h"
#include "lifecycle_cases.h"
#include "platform/registry.h"
#include "platform/registry_root_variable.h"
#include "platform/tooling/key_folder.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/process_probe.h"
#include "settings/settings_key.h"

namespace zorvamx::bench {

namespace {

// `count` value files named Other-N in the folder of `key`, made directly.
void AddOtherFiles(const std::wstring& key, int count) {
  std::string folder = platform::KeyFolder(key);
  for (int i = 0; i < count; ++i) {
    std::string path = folder + "/Other-" + std::to_string(i);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (write(fd, "REG_DWORD 0x0\n", 14) < 0) std::perror("write");
    close(fd);
  }
}

// Lifecycles timed one by one, with the CPU the whole process spent on them.
struct LifecycleFigures {
  Samples wallUs;
  double cpuUs = 0;  // in all

  void Add() {
    double cpuStart = platform::ProcessCpuSeconds();
    Clock::time_point start = Clock::now();
    ControllerLifecycle(BenchRegistry::EndpointId());
    wallUs.Add(Microseconds(Clock::now() - start));
    cpuUs += (platform::ProcessCpuSeconds() - cpuStart) * 1e6;
  }
  double CpuEach() const { return wallUs.size() > 0 ? cpuUs / wallUs.size() : 0; }
};

// Tells when the main switch's value call shows a given value.
class SwitchView : public NullView {
 public:
  void SetControlValue(int control, double value) override {
    if (control != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
    shown_.notify_all();
  }
  bool WaitFor(double value) {
    std::unique_lock<std::mutex> lock(mutex_);
    return shown_.wait_for(lock, std::chrono::seconds(5), [&] { return value_ == value; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable shown_;
  double value_ = -1;
};

// CPU of the whole process over `changes` changes of the main switch that
// a running controller shows: the seam's write, both monitors' passes, the
// view calls. Negative when a change was not shown.
double CpuOfChanges(int changes) {
  SwitchView view;
  ZORVAMXGUIControllerInterface* controller =
      CreateZORVAMXGUIController(&view, BenchRegistry::EndpointId());
  controller->Initialize();
  platform::RegistryKey writer =
      platform::RegistryKey::Open(BenchRegistry::SettingsKey(), platform::KeyAccess::kWrite);
  bool shown = view.WaitFor(1.0);
  double cpuStart = platform::ProcessCpuSeconds();
  for (int i = 1; i <= changes && shown; ++i) {
    uint32_t value = i % 2 == 0 ? 1 : 0;
    shown = writer.SetDword(settings::kEnabledValue, value) && view.WaitFor(value);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  double cpuUs = (platform::ProcessCpuSeconds() - cpuStart) * 1e6;
  writer.SetDword(settings::kEnabledValue, 1);
  view.WaitFor(1.0);
  delete controller;
  return shown ? cpuUs : -1;
}

// A registry whose two keys read two absent values on each pass (the case
// that used to scan the folder), and the root folder it lives in.
struct AbsentValuesRegistry {
  BenchRegistry registry;
  std::string root = registry.rootFolder();

  AbsentValuesRegistry() {
    for (const auto& key :
         {endpoint::PKEY_ApoBypassOnSpeakerModeChange, endpoint::PKEY_ApoBypassOnRecordingStream}) {
      platform::DeleteValue(registry.FxKey(), endpoint::PropertyKeyValueName(key));
    }
  }
  // Makes what follows use this registry.
  void Use() const { setenv(platform::kRegistryRootVariable, root.c_str(), 1); }
};

void WideFolder(const Options& options) {
  constexpr int kOthers = 200000;
  AbsentValuesRegistry narrow;
  AbsentValuesRegistry wide;
  AddOtherFiles(BenchRegistry::SettingsKey(), kOthers);
  AddOtherFiles(wide.registry.FxKey(), kOthers);
  // Written back before anything is timed: the file system is busy with
  // 400,000 new files for a while otherwise.
  int root = open(wide.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root >= 0) {
    syncfs(root);
    close(root);
  }
  // The first over the wide keys pays for a scan of each folder; it is
  // left out of the rest.
  LifecycleFigures first;
  first.Add();
  narrow.Use();
  LifecycleFigures warmUp;
  for (int i = 0; i < 5; ++i) warmUp.Add();
  // Alternating, so that the machine's load weighs on both alike.
  const int samples = options.lifecycleSamples / 5 + 10;
  LifecycleFigures narrowLifecycles, wideLifecycles;
  for (int i = 0; i < samples; ++i) {
    narrow.Use();
    narrowLifecycles.Add();
    wide.Use();
    wideLifecycles.Add();
  }
  const int changes = options.latencySamples / 20;  // per block, two blocks each
  double narrowChange = 0, wideChange = 0;
  for (int block = 0; block < 2; ++block) {
    narrow.Use();
    narrowChange += CpuOfChanges(changes) / (2 * changes);
    wide.Use();
    wideChange += CpuOfChanges(changes) / (2 * changes);
  }
  // What the kernel itself takes to watch such a folder.
  auto watch = [](const std::wstring& key, uint32_t mask) {
    std::string folder = platform::KeyFolder(key);
    int fd = inotify_init1(IN_CLOEXEC);
    Clock::time_point start = Clock::now();
    int wd = inotify_add_watch(fd, folder.c_str(), mask);
    double us = Microseconds(Clock::now() - start);
    inotify_rm_watch(fd, wd);
    close(fd);
    return us;
  };
  double watchWide = watch(BenchRegistry::SettingsKey(), IN_CREATE | IN_DELETE | IN_MOVED_TO);
  double watchChildren = watch(BenchRegistry::SettingsKey(), IN_CREATE | IN_CLOSE_WRITE);
  double narrowP50 = narrowLifecycles.wallUs.Percentile(50);
  double wideP50 = wideLifecycles.wallUs.Percentile(50);
  std::printf(
      "tree       wide keys: %d more files in both of a controller's key folders, against "
      "the same keys alone (narrow); both read two absent values a pass\n",
      kOthers);
  std::printf("tree       lifecycle (create+Initialize+delete), %d samples each, alternating\n",
              samples);
  std::printf("tree       narrow folders      p50 %9.1f us  CPU %8.1f us\n", narrowP50,
              narrowLifecycles.CpuEach());
  std::printf(
      "tree       %d files more  p50 %9.1f us  CPU %8.1f us  (the first: %.1f us, "
      "CPU %.1f us, one scan per folder)\n",
      kOthers, wideP50, wideLifecycles.CpuEach(), first.wallUs.Max(), first.cpuUs);
  std::printf("tree       wide/narrow ratio   p50 %9.2f     goal <= 2x: %s\n",
              Ratio(wideP50, narrowP50), Verdict(Ratio(wideP50, narrowP50) <= 2.0));
  double lifecycleCpu = Ratio(wideLifecycles.CpuEach(), narrowLifecycles.CpuEach());
  std::printf(
      "tree       wide/narrow ratio   lifecycle CPU (whole process) %6.2f  goal <= 2x: %s\n",
      lifecycleCpu, Verdict(lifecycleCpu <= 2.0));
  bool shown = narrowChange > 0 && wideChange > 0;
  std::printf(
      "tree       change CPU (the write and both monitors' passes, 2 x %d changes each): "
      "narrow %.1f us, wide %.1f us%s\n",
      changes, narrowChange, wideChange, shown ? "" : "; A CHANGE WAS NOT SHOWN");
  double changeCpu = Ratio(wideChange, narrowChange);
  std::printf("tree       wide/narrow ratio   change CPU (whole process) %6.2f  goal <= 2x: %s\n",
              changeCpu, Verdict(shown && changeCpu <= 2.0));
  // An event of the entries themselves (IN_CLOSE_WRITE) makes the kernel
  // mark every cached entry of the folder as watched.
  std::printf(
      "tree       the kernel's inotify_add_watch on one wide folder: %9.1f us, with "
      "IN_CLOSE_WRITE %9.1f us (the stand-in's watches take no events of the entries)\n",
      watchWide, watchChildren);
  wide.Use();  // as the scratch registries expect when they go
}

// A chain of `depth` keys below `top`, or `depth` keys side by side when
// `flat`, each with one value, made directly (each folder relative to the
// one above: a chain's path soon outgrows what one call takes).
void MakeTree(const std::wstring& top, int depth, bool flat) {
  platform::CreateKey(top);
  int topFd = open(platform::KeyFolder(top).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = dup(topFd);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    std::string name = "k" + std::to_string(i);
    int parent = flat ? topFd : fd;
    mkdirat(parent, name.c_str(), 0755);
    int key = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int value = key >= 0 ? openat(key, "V", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (value >= 0) {
      if (write(value, "REG_DWORD 0x1\n", 14) < 0) std::perror("write");
      close(value);
    }
    close(fd);
    fd = key;
  }
  if (fd >= 0) close(fd);
  close(topFd);
}

template <typename Body>
double Time(Body body) {
  Clock::time_point start = Clock::now();
  body();
  return Microseconds(Clock::now() - start);
}

void DeepTree() {
  constexpr int kKeys = 3000;
  BenchRegistry registry(false);
  const std::wstring deep = registry.base() + L"\\Deep";
  const std::wstring flat = registry.base() + L"\\Flat";
  MakeTree(deep, kKeys, false);
  MakeTree(flat, kKeys, true);
  auto walk = [](const std::wstring& top) {
    size_t keys = 0, chars = 0;
    platform::WalkKeyTree(
        top, [&](const std::wstring& path, const std::vector<platform::ListedValue>& values) {
          ++keys;
          chars += path.size() + values.size();
        });
    return keys;
  };
  size_t deepKeys = 0, flatKeys = 0;
  double walkDeep = Time([&] { deepKeys = walk(deep); });
  double walkFlat = Time([&] { flatKeys = walk(flat); });
  // What a walk by path costs: every key opened by its whole path again.
  auto byPath = [](const std::wstring& top, int keys, bool chain) {
    std::wstring path = top;
    for (int i = 0; i < keys; ++i) {
      std::wstring key = (chain ? path : top) + L"\\k" + std::to_wstring(i);
      platform::RegistryKey opened = platform::RegistryKey::Open(key, platform::KeyAccess::kRead);
      uint32_t value = 0;
      opened.QueryValue(L"V", &value, sizeof value);
      if (chain) path = key;
    }
  };
  constexpr int kByPath = 800;  // more would take minutes
  double pathDeep = Time([&] { byPath(deep, kByPath, true); });
  double pathFlat = Time([&] { byPath(flat, kByPath, false); });
  double deleteDeep = Time([&] { platform::DeleteKeyTree(deep); });
  double deleteFlat = Time([&] { platform::DeleteKeyTree(flat); });
  std::printf("tree       %d keys as a chain vs side by side (%zu and %zu walked)\n", kKeys,
              deepKeys, flatKeys);
  std::printf("tree       walk     chain %9.1f us  flat %9.1f us  ratio %6.2f  goal <= 3x: %s\n",
              walkDeep, walkFlat, Ratio(walkDeep, walkFlat),
              Verdict(Ratio(walkDeep, walkFlat) <= 3.0));
  std::printf(
      "tree       by path  chain %9.1f us  flat %9.1f us  ratio %6.2f  (the first %d keys, "
      "each opened by its whole path: grows with depth)\n",
      pathDeep, pathFlat, Ratio(pathDeep, pathFlat), kByPath);
  std::printf("tree       delete   chain %9.1f us  flat %9.1f us  ratio %6.2f  goal <= 3x: %s\n",
              deleteDeep, deleteFlat, Ratio(deleteDeep, deleteFlat),
              Verdict(Ratio(deleteDeep, deleteFlat) <= 3.0));
}

}  // namespace

void RunTree(const Options& options) {
  WideFolder(options);
  DeepTree();
}

}  // namespace zorvamx::bench
