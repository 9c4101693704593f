// The state behind a Windows ChangeSignal: an auto-reset event, which the
// registry signals and a successful wait clears.
#pragma once

#include "platform/change_signal.h"
#include "platform/win/handle_win.h"

namespace zorvamx::platform {

struct ChangeSignal::Impl {
  UniqueHandle handle;
};

}  // namespace zorvamx::platform
