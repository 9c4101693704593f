// Tree shapes of the Linux stand-in: a controller's lifecycle with 200,000
// other files in both of its keys' folders against the same keys alone, and
// a walk and a deletion of a chain of 3,000 keys against 3,000 keys side by
// side (a walk that grows with depth shows as a ratio well above 1).
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "benchmarks.h"
#include "endpoint/property_key_value_name.h"
#include "lifecycle_cases.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::bench {

namespace {

std::string FolderOf(const std::wstring& key) {
  std::string folder = std::getenv("ZORVAMX_REGISTRY_ROOT");
  for (char c : platform::Utf8FromWide(key)) folder += c == '\\' ? '/' : c;
  return folder;
}

// `count` value files named Other-N in the folder of `key`, made directly.
void AddOtherFiles(const std::wstring& key, int count) {
  std::string folder = FolderOf(L"\\" + key);
  for (int i = 0; i < count; ++i) {
    std::string path = folder + "/Other-" + std::to_string(i);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (write(fd, "REG_DWORD 0x0\n", 14) < 0) std::perror("write");
    close(fd);
  }
}

double LifecycleP50(int samples, double* first) {
  Samples all;
  for (int i = 0; i < samples; ++i) {
    Clock::time_point start = Clock::now();
    ControllerLifecycle(BenchRegistry::EndpointId());
    double us = Microseconds(Clock::now() - start);
    if (i == 0) *first = us;
    all.Add(us);
  }
  return all.Percentile(50);
}

void WideFolder(const Options& options) {
  constexpr int kOthers = 200000;
  BenchRegistry registry;
  // Both bypass values absent: each pass reads two values that are not
  // there, the case that used to scan the folder.
  platform::DeleteValue(registry.FxKey(), endpoint::PropertyKeyValueName(
                                              endpoint::PKEY_ApoBypassOnSpeakerModeChange));
  platform::DeleteValue(registry.FxKey(), endpoint::PropertyKeyValueName(
                                              endpoint::PKEY_ApoBypassOnRecordingStream));
  int samples = options.lifecycle_samples / 5 + 10;
  double narrow_first = 0, wide_first = 0;
  LifecycleP50(5, &narrow_first);  // warm up
  double narrow = LifecycleP50(samples, &narrow_first);
  AddOtherFiles(BenchRegistry::SettingsKey(), kOthers);
  AddOtherFiles(registry.FxKey(), kOthers);
  sleep(1);  // so that the folders' time stamps are older than the clock's tick
  double wide = LifecycleP50(samples, &wide_first);
  // What the kernel itself takes to watch such a folder.
  auto watch = [](const std::wstring& key, uint32_t mask) {
    std::string folder = FolderOf(L"\\" + key);
    int fd = inotify_init1(IN_CLOEXEC);
    Clock::time_point start = Clock::now();
    int wd = inotify_add_watch(fd, folder.c_str(), mask);
    double us = Microseconds(Clock::now() - start);
    inotify_rm_watch(fd, wd);
    close(fd);
    return us;
  };
  double watch_wide = watch(BenchRegistry::SettingsKey(), IN_CREATE | IN_DELETE | IN_MOVED_TO);
  double watch_children = watch(BenchRegistry::SettingsKey(), IN_CREATE | IN_CLOSE_WRITE);
  std::printf("tree       lifecycle (create+Initialize+delete, two values absent), %d samples each\n",
              samples);
  std::printf("tree       narrow folders      p50 %9.1f us\n", narrow);
  std::printf("tree       %d files more  p50 %9.1f us  first %9.1f us (one scan per folder)\n",
              kOthers, wide, wide_first);
  std::printf("tree       wide/narrow ratio   p50 %9.2f     goal <= 2x: %s\n", Ratio(wide, narrow),
              Verdict(Ratio(wide, narrow) <= 2.0));
  // An event of the entries themselves (IN_CLOSE_WRITE) makes the kernel
  // mark every cached entry of the folder as watched.
  std::printf("tree       the kernel's inotify_add_watch on one wide folder: %9.1f us, with "
              "IN_CLOSE_WRITE %9.1f us (a controller adds two watches)\n",
              watch_wide, watch_children);
}

// A chain of `depth` keys below `top`, or `depth` keys side by side when
// `flat`, each with one value, made directly (each folder relative to the
// one above: a chain's path soon outgrows what one call takes).
void MakeTree(const std::wstring& top, int depth, bool flat) {
  platform::CreateKey(top);
  int top_fd = open(FolderOf(L"\\" + top).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = dup(top_fd);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    std::string name = "k" + std::to_string(i);
    int parent = flat ? top_fd : fd;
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
  close(top_fd);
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
    platform::WalkKeyTree(top, [&](const std::wstring& path,
                                   const std::vector<platform::ListedValue>& values) {
      ++keys;
      chars += path.size() + values.size();
    });
    return keys;
  };
  size_t deep_keys = 0, flat_keys = 0;
  double walk_deep = Time([&] { deep_keys = walk(deep); });
  double walk_flat = Time([&] { flat_keys = walk(flat); });
  // What a walk by path costs: every key opened by its whole path again.
  auto by_path = [](const std::wstring& top, int keys, bool chain) {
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
  double path_deep = Time([&] { by_path(deep, kByPath, true); });
  double path_flat = Time([&] { by_path(flat, kByPath, false); });
  double delete_deep = Time([&] { platform::DeleteKeyTree(deep); });
  double delete_flat = Time([&] { platform::DeleteKeyTree(flat); });
  std::printf("tree       %d keys as a chain vs side by side (%zu and %zu walked)\n", kKeys,
              deep_keys, flat_keys);
  std::printf("tree       walk     chain %9.1f us  flat %9.1f us  ratio %6.2f  goal <= 3x: %s\n",
              walk_deep, walk_flat, Ratio(walk_deep, walk_flat),
              Verdict(Ratio(walk_deep, walk_flat) <= 3.0));
  std::printf("tree       by path  chain %9.1f us  flat %9.1f us  ratio %6.2f  (the first %d keys, "
              "each opened by its whole path: grows with depth)\n",
              path_deep, path_flat, Ratio(path_deep, path_flat), kByPath);
  std::printf("tree       delete   chain %9.1f us  flat %9.1f us  ratio %6.2f  goal <= 3x: %s\n",
              delete_deep, delete_flat, Ratio(delete_deep, delete_flat),
              Verdict(Ratio(delete_deep, delete_flat) <= 3.0));
}

}  // namespace

void RunTree(const Options& options) {
  WideFolder(options);
  DeepTree();
}

}  // namespace zorvamx::bench
