// Byte counts, speeds and durations as the windows show them.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::ui {

// "%5.2fG" from 2^30 bytes, "%5.2fM" from 2^20, else "%5.2fKB".
std::string FormatSize(uint64_t bytes);
// FormatSize followed by "/S".
std::string FormatSpeed(uint64_t bytesPerSecond);
// "hh:mm:ss"; the hours have no upper bound.
std::string FormatDuration(int64_t seconds);

}  // namespace kvx::ui
