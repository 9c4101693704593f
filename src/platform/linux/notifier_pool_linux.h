// Linux only: where every inotify instance of the stand-in comes from, and
// what happens to them across fork().
//
// Each key folder that handles watch gets a notifier of its own, shared by
// the handles on that folder, so that a change wakes only the threads that
// wait on its key. Instances are a per-user resource
// (fs.inotify.max_user_instances, 128 on many systems), so the process
// makes at most an eighth of the user's limit; one shared notifier takes
// every watch beyond that cap or when the system refuses another instance,
// and one thread of the pool's reads its queue while it has watches.
// A notifier that serves no watch any more is closed, except at most
// kIdleNotifiersKept of them kept for the next folder to be watched
// (closing one costs the kernel milliseconds, and a host that makes and
// deletes controllers would pay it each time). The shared one is closed
// with its last watch. The folder-name cache (folder_names_linux.h) makes
// its one instance here too, and takes part in the fork handlers.
//
// The pool's fork handlers are the stand-in's only ones. They hold every
// notifier's lock across fork(), and the locks of the other parts of the
// stand-in that take part (the folder-name cache, the staging folder), so
// that no lock is inherited held by a thread the child does not have; in
// the child they abandon every inherited notifier (the child's watches go
// to instances of its own, and nothing it does reaches the parent's) and
// let each participant start afresh (the folder locks' mutex is made anew).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvamx::platform::standin {

class ChangeNotifier;

inline constexpr size_t kIdleNotifiersKept = 2;

// A notifier for one more watch of the key folder at `folder`: the private
// one that already serves that folder, an idle one, a new one while under
// the cap, else the shared one. Null with the system's reason in `*error`
// when not even the shared notifier can be made.
ChangeNotifier* AcquireNotifier(const std::string& folder, int* error);

// Gives back a notifier that AcquireNotifier handed out for `folder`, once
// the watch it served has been removed from it.
void ReleaseNotifier(ChangeNotifier* notifier, const std::string& folder);

// A new non-blocking inotify instance, or -1 with the reason in `*error`.
// The process's descriptor limit and the user's instance limit both refuse
// with EMFILE; the latter is told as EUSERS (the user's share is used up),
// so that nobody is told to close files.
int NewInotifyInstance(int* error);

// Changes in each process forked from this one (the pool's child handler
// counts it up), so that state made before a fork can tell it is inherited.
uint64_t ForkGeneration();

// Another part of the stand-in that keeps process-wide state across fork():
// `lock` is called before each fork, `unlock` after it in both processes,
// `inChild` in the child before that; any of them may be null. A
// participant's lock is never taken while the pool's, a notifier's or
// another participant's is held, so the order in which participants
// register does not matter. Registered while the library loads; frees
// nothing.
struct ForkParticipant {
  void (*lock)();
  void (*unlock)();
  void (*inChild)();
};
void TakePartInFork(const ForkParticipant& participant);

}  // namespace zorvamx::platform::standin
