// What every platform's ChangeSignal shares; the rest is in linux/ and win/.
#include "platform/change_signal.h"

#include <utility>

#include "platform/wait_on_word.h"  // kWaitForever

namespace zorvamx::platform {

ChangeSignal::ChangeSignal(std::shared_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
ChangeSignal::~ChangeSignal() = default;

WaitResult ChangeSignal::Wait() { return WaitFor(kWaitForever); }

}  // namespace zorvamx::platform
