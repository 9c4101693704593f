// The tree shapes measured are those of the Linux stand-in's folders.
#include <cstdio>

#include "benchmarks.h"

namespace zorvamx::bench {

void RunTree(const Options&) { std::printf("tree       (the Linux stand-in only)\n"); }

}  // namespace zorvamx::bench
