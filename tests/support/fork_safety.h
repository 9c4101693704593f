// What a forked child of a threaded test may rely on in this build.
#pragma once

namespace zorvamx::testing {

// AddressSanitizer's allocator (as of GCC 12 and clang 14) takes no lock
// across fork(): a child of a process whose threads allocate may find it
// locked for good, whatever the library does. glibc's allocator, and
// ThreadSanitizer's, hold their locks across the fork.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocatorSurvivesFork = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAllocatorSurvivesFork = false;
#else
constexpr bool kAllocatorSurvivesFork = true;
#endif
#else
constexpr bool kAllocatorSurvivesFork = true;
#endif

// ThreadSanitizer ends a child of a threaded process that starts a thread
// of its own.
#if defined(__SANITIZE_THREAD__)
constexpr bool kChildMayStartThreads = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kChildMayStartThreads = false;
#else
constexpr bool kChildMayStartThreads = true;
#endif
#else
constexpr bool kChildMayStartThreads = true;
#endif

}  // namespace zorvamx::testing
