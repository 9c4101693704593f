// What a forked child of a threaded test may rely on in this build.
#pragma once

// GCC names its sanitizers in macros of its own; clang answers
// __has_feature.
#if defined(__has_feature)
#define ZORVAMX_HAS_FEATURE(name) __has_feature(name)
#else
#define ZORVAMX_HAS_FEATURE(name) 0
#endif

namespace zorvamx::testing {

// AddressSanitizer's allocator (as of GCC 12 and clang 14) takes no lock
// across fork(): a child of a process whose threads allocate may find it
// locked for good, whatever the library does. glibc's allocator, and
// ThreadSanitizer's, hold their locks across the fork.
#if defined(__SANITIZE_ADDRESS__) || ZORVAMX_HAS_FEATURE(address_sanitizer)
constexpr bool kAllocatorSurvivesFork = false;
#else
constexpr bool kAllocatorSurvivesFork = true;
#endif

// ThreadSanitizer ends a child of a threaded process that starts a thread
// of its own.
#if defined(__SANITIZE_THREAD__) || ZORVAMX_HAS_FEATURE(thread_sanitizer)
constexpr bool kChildMayStartThreads = false;
#else
constexpr bool kChildMayStartThreads = true;
#endif

}  // namespace zorvamx::testing
