// The rules of the two speed fields of the settings window: what a typed
// text turns into while the player types, and the speed it stands for when
// the field is left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kvx::ui {

inline constexpr int32_t kMinSpeedKb = 100;
inline constexpr int32_t kMaxSpeedKb = 10240;

// While typing: the value of a non-empty text of digits, capped at the
// maximum (a number too long for 32 bits counts as above it); nothing for
// an empty text.
std::optional<int32_t> CapTypedSpeed(const std::string& digits);
// When the field is left: the speed to store, 100 for an empty text, else
// the typed value kept within 100 ... 10240.
int32_t CommittedSpeed(const std::string& digits);

}  // namespace kvx::ui
