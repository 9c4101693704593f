/*
 * Keeps an Event's Win32 handle, closed when the state goes.
 */
#pragma once

#include "platform/event.h"
#include "platform/win/handle_win.h"

namespace zorvamx::platform {

struct Event::Impl {
  UniqueHandle handle;
};

}  // namespace zorvamx::platform
