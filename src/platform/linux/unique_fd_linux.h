// Linux only: an owned file descriptor, closed once when its owner goes away.
#pragma once

#include <unistd.h>

#include "platform/unique_any.h"

namespace zorvamx::platform::standin {

using UniqueFd = UniqueAny<int, -1, ::close>;

}  // namespace zorvamx::platform::standin
