// Linux only: where key watches get their inotify instances.
//
// Each key folder that handles watch gets a notifier of its own, shared by
// the handles on that folder, so that a change wakes only the threads that
// wait on its key. Instances are a per-user resource
// (fs.inotify.max_user_instances, 128 on many systems) and closing one is
// slow (milliseconds, the kernel waits for its watches to go), so the
// process makes at most an eighth of the user's limit, keeps those it made
// and hands idle ones out again. One shared notifier, made first, takes
// every watch beyond that cap or when the system refuses another instance.
//
// The pool's fork handlers hold every notifier's locks across fork(), so
// that no lock is inherited held by a thread the child does not have, and
// in the child abandon every inherited notifier: the child's watches go to
// instances of its own, and nothing it does reaches the parent's.
#pragma once

#include <string>

namespace zorvamx::platform::standin {

class ChangeNotifier;

// A notifier for one more watch of the key folder at `folder`: the private
// one that already serves that folder, an idle one, a new one while under
// the cap, else the shared one. Null with the system's reason in `*error`
// when not even the shared notifier can be made.
ChangeNotifier* AcquireNotifier(const std::string& folder, int* error);

// Gives back a notifier that AcquireNotifier handed out for `folder`, once
// the watch it served has been removed from it.
void ReleaseNotifier(ChangeNotifier* notifier, const std::string& folder);

}  // namespace zorvamx::platform::standin
