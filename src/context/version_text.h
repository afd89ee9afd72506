// Release version texts "A_B_C" as the player sees them and as numbers.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::context {

// The dotted display form: A, a 32-bit number packing up to four fields
// (millions, ten-thousands, hundreds, rest), then C, then B.
// "1020304_15_7" -> "1.2.3.4.7.15", "5_1_2" -> "0.0.5.2.1". A text that is
// not three "_"-separated runs of digits (with A within 32 bits) is returned
// unchanged.
std::string FormatDisplayVersion(const std::string& version);

// "A_B_C" with three decimal integers: true with *first = A, *second = C,
// *third = B (the release order). Otherwise false and all three 0.
bool SplitVersion(const std::string& version, int64_t* first, int64_t* second, int64_t* third);

}  // namespace kvx::context
