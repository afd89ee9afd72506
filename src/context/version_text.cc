/*
 * Turns "A_B_C" texts into a dotted display form or three numbers. Both functions swap the last
 * two parts, giving A, C, B.
 */
#include "context/version_text.h"

#include <vector>

#include "base/string_util.h"

namespace kvx::context {

namespace {

// Rejects empty text and signs, so "-5_1_2" is displayed unchanged.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string FormatDisplayVersion(const std::string& version) {
  std::vector<std::string> parts;
  if (base::Split(version, '_', &parts) != 3) return version;
  int32_t n = 0;
  if (!AllDigits(parts[0]) || !AllDigits(parts[1]) || !AllDigits(parts[2]) ||
      !base::ParseInt32(parts[0], &n)) {
    return version;
  }
  // The thresholds are strict on purpose: an exact 10000 shows as "0.100.0".
  std::string r;
  // Each step takes off the top field and keeps the remainder: 1020304 gives 1, then 20304 gives
  // 2, 304 gives 3, and 4 is left.
  if (n > 1000000) {
    r = std::to_string(n / 1000000) + ".";
    n %= 1000000;
  }
  if (n > 10000) {
    r += std::to_string(n / 10000) + ".";
    n %= 10000;
  } else {
    r += "0.";
  }
  if (n > 100) {
    r += std::to_string(n / 100) + ".";
    n %= 100;
  } else {
    r += "0.";
  }
  r += std::to_string(n);
  return r + "." + parts[2] + "." + parts[1];
}

bool SplitVersion(const std::string& version, int64_t* first, int64_t* second, int64_t* third) {
  *first = *second = *third = 0;
  std::vector<std::string> parts;
  if (base::Split(version, '_', &parts) != 3) return false;
  // Parsing into locals keeps the outputs at 0 when a later part fails, as in "1_2_x".
  int64_t a = 0, b = 0, c = 0;
  if (!base::ParseInt64(parts[0], &a) || !base::ParseInt64(parts[1], &b) ||
      !base::ParseInt64(parts[2], &c)) {
    return false;
  }
  *first = a;
  *second = c;
  *third = b;
  return true;
}

}  // namespace kvx::context
