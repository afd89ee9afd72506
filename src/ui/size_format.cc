/*
 * Turns byte counts, speeds and seconds into short display texts, with FormatSpeed() building on
 * FormatSize().
 */
#include "ui/size_format.h"

#include <cstdio>

namespace kvx::ui {

std::string FormatSize(uint64_t bytes) {
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  char text[64];
  // The largest unit that fits is taken: 1536 bytes give " 1.50KB", 8 GiB gives " 8.00G". The
  // width of five pads short numbers with a space.
  if (bytes >= kGiB) {
    std::snprintf(text, sizeof text, "%5.2fG", static_cast<double>(bytes) / kGiB);
  } else if (bytes >= kMiB) {
    std::snprintf(text, sizeof text, "%5.2fM", static_cast<double>(bytes) / kMiB);
  } else {
    std::snprintf(text, sizeof text, "%5.2fKB", static_cast<double>(bytes) / kKiB);
  }
  return text;
}

std::string FormatSpeed(uint64_t bytesPerSecond) { return FormatSize(bytesPerSecond) + "/S"; }

std::string FormatDuration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[64];
  // 3725 seconds give 1, 62 % 60 = 2 and 5: "01:02:05".
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace kvx::ui
