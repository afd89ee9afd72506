#include "ui/speed_input.h"

#include <algorithm>

namespace kvx::ui {

std::optional<int32_t> CapTypedSpeed(const std::string& digits) {
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Every longer number is above the cap as well; stop before overflow.
    if (value > kMaxSpeedKb) return kMaxSpeedKb;
  }
  return static_cast<int32_t>(value);
}

int32_t CommittedSpeed(const std::string& digits) {
  const std::optional<int32_t> typed = CapTypedSpeed(digits);
  if (!typed) return kMinSpeedKb;
  return std::clamp(*typed, kMinSpeedKb, kMaxSpeedKb);
}

}  // namespace kvx::ui
