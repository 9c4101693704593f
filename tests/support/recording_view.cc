#include "support/recording_view.h"

#include <sstream>

namespace zorvamx::testing {

std::string Describe(const ShownView& shown) {
  std::ostringstream out;
  out << "values " << shown.values[0] << "," << shown.values[1] << "," << shown.values[2]
      << " enabled " << shown.enabled[0] << shown.enabled[1] << shown.enabled[2] << shown.enabled[3]
      << " speaker " << shown.speakerModeSupported;
  return out.str();
}

namespace {

// What `shown` becomes once the view has taken `call`.
void Show(const ViewCall& call, ShownView& shown) {
  switch (call.kind) {
    case ViewCall::kValue:
      if (call.control >= 0 && call.control < ZORVAMXSwitchCount)
        shown.values[call.control] = ShownValue(call.value);
      break;
    case ViewCall::kEnabled:
      if (call.control >= 0 && call.control < ZORVAMXControlCount)
        shown.enabled[call.control] = call.value != 0.0;
      break;
    case ViewCall::kSpeakerSupported:
      shown.speakerModeSupported = 1;
      break;
    case ViewCall::kSpeakerNotSupported:
      shown.speakerModeSupported = 0;
      break;
  }
}

}  // namespace

void RecordingView::SetControlEnabled(int control, bool enabled) {
  Record({ViewCall::kEnabled, control, enabled ? 1.0 : 0.0, std::this_thread::get_id()});
}

void RecordingView::SetControlValue(int control, double value) {
  Record({ViewCall::kValue, control, value, std::this_thread::get_id()});
}

void RecordingView::OnSpeakerModeSupported() {
  Record({ViewCall::kSpeakerSupported, -1, 0, std::this_thread::get_id()});
}

void RecordingView::OnSpeakerModeNotSupported() {
  Record({ViewCall::kSpeakerNotSupported, -1, 0, std::this_thread::get_id()});
}

void RecordingView::Record(ViewCall call) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (++inCall_ > 1) overlapped_ = true;
  }
  if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
  if (hook_) hook_(call);
  std::lock_guard<std::mutex> lock(mutex_);
  --inCall_;
  Show(call, state_);
  calls_.push_back(call);
  changed_.notify_all();
}

std::vector<ViewCall> RecordingView::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

size_t RecordingView::callCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_.size();
}

ShownView RecordingView::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

bool RecordingView::WaitFor(const std::function<bool(const ShownView&)>& done,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return done(state_); });
}

bool RecordingView::WaitForState(const ShownView& expected,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return state_ == expected && !EndsInsideAGroup(calls_); });
}

void RecordingView::WaitForQuiet(std::chrono::milliseconds quiet) const {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    size_t seen = calls_.size();
    changed_.wait_for(lock, quiet, [&] { return calls_.size() != seen; });
    if (calls_.size() == seen) return;
  }
}

namespace {

// Length of the whole group starting at `calls[i]`, or 0 if none starts
// there; `*cut` tells whether the calls ended in the middle of a group.
size_t GroupLengthAt(const std::vector<ViewCall>& calls, size_t i, bool* cut = nullptr) {
  size_t n = 0;
  auto nextIs = [&](ViewCall::Kind kind, int control) {
    if (i + n >= calls.size()) {
      if (cut != nullptr) *cut = true;
      return false;
    }
    const ViewCall& call = calls[i + n];
    bool speaker = kind == ViewCall::kSpeakerSupported;
    bool kindOk = speaker ? (call.kind == ViewCall::kSpeakerSupported ||
                             call.kind == ViewCall::kSpeakerNotSupported)
                          : call.kind == kind;
    if (!kindOk || (!speaker && call.control != control) || call.thread != calls[i].thread)
      return false;
    ++n;
    return true;
  };
  if (calls[i].kind == ViewCall::kValue) {
    for (int control = 0; control < ZORVAMXSwitchCount; ++control)
      if (!nextIs(ViewCall::kValue, control)) return 0;
  }
  if (!nextIs(ViewCall::kSpeakerSupported, -1)) return 0;
  for (int control = 0; control < ZORVAMXControlCount; ++control)
    if (!nextIs(ViewCall::kEnabled, control)) return 0;
  return n;
}

}  // namespace

// True when the last calls begin a group that has not arrived whole yet.
bool RecordingView::EndsInsideAGroup(const std::vector<ViewCall>& calls) {
  for (size_t i = 0; i < calls.size();) {
    bool cut = false;
    size_t length = GroupLengthAt(calls, i, &cut);
    if (length == 0) return cut;
    i += length;
  }
  return false;
}

namespace {

size_t CountGroups(const std::vector<ViewCall>& calls) {
  size_t groups = 0;
  for (size_t i = 0; i < calls.size(); ++groups) {
    size_t length = GroupLengthAt(calls, i);
    if (length == 0) break;
    i += length;
  }
  return groups;
}

}  // namespace

std::string RecordingView::GroupFault() const {
  std::vector<ViewCall> calls = this->calls();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (overlapped_) return "two view calls ran at the same time";
  }
  for (size_t i = 0; i < calls.size();) {
    bool cut = false;
    size_t length = GroupLengthAt(calls, i, &cut);
    if (length == 0 && cut) {
      // The last group may still be arriving (a test's wait can end on the
      // state its first calls already show): look again once calls settle.
      WaitForQuiet(std::chrono::milliseconds(200));
      calls = this->calls();
      length = GroupLengthAt(calls, i);
    }
    if (length == 0) {
      // Name the calls around the fault: kind, control, value, thread.
      std::ostringstream out;
      out << "no whole group starts at call " << i << ":";
      std::hash<std::thread::id> hash;
      for (size_t k = (i > 8 ? i - 8 : 0); k < calls.size() && k < i + 10; ++k) {
        static const char* const kKinds[] = {"value", "enabled", "supported", "unsupported"};
        out << "\n  #" << k << " " << kKinds[calls[k].kind] << " " << calls[k].control << " "
            << calls[k].value << " thread " << (hash(calls[k].thread) % 1000);
      }
      return out.str();
    }
    i += length;
  }
  return "";
}

size_t RecordingView::GroupCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CountGroups(calls_);
}

std::vector<ShownView> RecordingView::ShownAfterEachGroup() const {
  const std::vector<ViewCall> calls = this->calls();
  std::vector<ShownView> after;
  ShownView shown;
  for (size_t i = 0; i < calls.size();) {
    const size_t length = GroupLengthAt(calls, i);
    if (length == 0) break;
    for (size_t end = i + length; i < end; ++i) Show(calls[i], shown);
    after.push_back(shown);
  }
  return after;
}

bool RecordingView::WaitForGroups(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return CountGroups(calls_) >= count; });
}

}  // namespace zorvamx::testing
