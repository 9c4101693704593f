#include "goals.h"

namespace zorvamx::bench {

const Goals& PlatformGoals() {
  static constexpr Goals kGoals{2.5, 1.2};
  return kGoals;
}

}  // namespace zorvamx::bench
