// What the stand-in's change-watching tests need to meet the system's
// inotify limits: a user namespace of the test's own, where it may lower
// the limits that count for it alone, and the instances a process holds.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/scratch_fixture.h"

namespace zorvamx::platform_test {

inline bool WriteText(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// Makes this (single-threaded) process the root of a user namespace of its
// own, where it may lower the inotify limits that count for it alone, and
// with `privateMounts` a mount namespace too. Nothing outside changes.
inline bool EnterNamespaces(bool privateMounts) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | (privateMounts ? CLONE_NEWNS : 0)) != 0) return false;
  return WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
         (!privateMounts || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
}

// Whether this machine lets a process make the namespaces above (asked of
// the system's unshare tool: a child forked here would carry this process's
// threads' state, which the kernel refuses to move to a new namespace).
inline bool NamespacesAvailable() {
  const wchar_t* tool = L"/usr/bin/unshare";
  if (access("/usr/bin/unshare", X_OK) != 0) return false;
  std::unique_ptr<platform::ChildProcess> probe =
      platform::ChildProcess::Start({tool, L"-U", L"-r", L"-m", L"true"});
  return probe != nullptr && probe->WaitFor(kSignalMs) == 0;
}

// Expects `run` to return 0 in a process of its own, forked for it while
// this one still has a single thread (the namespaces above need that) and
// before anything in it has used the notifier pool.
inline void ExpectZeroFromAFreshProcess(const std::function<int()>& run) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::fflush(nullptr); _exit(run()), ::testing::ExitedWithCode(0), "");
}

// The user's instance limit in this process's user namespace.
inline bool LimitInstances(int limit) {
  return WriteText("/proc/sys/user/max_inotify_instances", std::to_string(limit));
}

// The inotify instances this process holds open.
inline int InotifyInstances() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (const struct dirent* entry = readdir(fds)) {
    char target[64] = {};
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target) == "anon_inode:inotify")
      ++count;
  }
  closedir(fds);
  return count;
}

}  // namespace zorvamx::platform_test
