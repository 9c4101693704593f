#include "goals.h"

namespace zorvamx::bench {

const Goals& PlatformGoals() {
  static constexpr Goals kGoals{1.15, 2.5};
  return kGoals;
}

}  // namespace zorvamx::bench
