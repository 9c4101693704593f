// What every benchmark shares: a clock, sample statistics, a private
// registry area with the keys a controller reads, and a printed line format.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ZORVAMXAPOGUILibrary.h"
#include "platform/tooling/scratch_registry.h"

namespace zorvamx::bench {

using Clock = std::chrono::steady_clock;

// A view that ignores every call, for figures that leave the view out.
class NullView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int, bool) override {}
  void SetControlValue(int, double) override {}
  void OnSpeakerModeSupported() override {}
  void OnSpeakerModeNotSupported() override {}
};

inline double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Durations in microseconds, with the order statistics the reports use.
class Samples {
 public:
  void Add(double us) { values_.push_back(us); }
  size_t size() const { return values_.size(); }
  double Percentile(double p) {
    if (values_.empty()) return 0;
    std::sort(values_.begin(), values_.end());
    size_t index = static_cast<size_t>(p / 100.0 * static_cast<double>(values_.size() - 1) + 0.5);
    return values_[std::min(index, values_.size() - 1)];
  }
  double Max() { return values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end()); }

 private:
  std::vector<double> values_;
};

inline double Ratio(double value, double baseline) { return baseline > 0 ? value / baseline : 0; }

// "met" or "MISSED", for the goal column.
inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// A private registry area holding the settings key with all three switches
// on, and, for `withEndpoint`, the endpoint's effect-property key with
// both bypass values off. Removed again when it goes.
class BenchRegistry {
 public:
  explicit BenchRegistry(bool withEndpoint = true);
  const std::wstring& base() const { return scratch_.base(); }
  const std::string& rootFolder() const { return scratch_.rootFolder(); }
  // An identifier whose effect-property key exists when made withEndpoint.
  static const wchar_t* EndpointId();
  static std::wstring SettingsKey();
  std::wstring FxKey() const;
  // Another endpoint, numbered `index`, with its effect-property key made as
  // the one above (removed with the area); returns its identifier.
  std::wstring AddEndpoint(int index);

 private:
  platform::ScratchRegistry scratch_;
};

// Writes `name` = `value` below `key`, creating the key; false on failure.
bool WriteDword(const std::wstring& key, const std::wstring& name, uint32_t value);

}  // namespace zorvamx::bench
