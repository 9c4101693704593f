#include "goals.h"

namespace zorvamx::bench {

const Goals& PlatformGoals() {
  static constexpr Goals kGoals{1.25, 1.2};
  return kGoals;
}

}  // namespace zorvamx::bench
