// The BSDIFN40 patch layout: a 32-byte header ("BSDIFN40", control length,
// diff length, new size), then the control triples, the diff block and the
// extra block, all raw. Numbers are 8 bytes, sign-and-magnitude, little
// endian; readers look only at the low 32 bits and the sign bit, so writers
// keep every magnitude below 2^31.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx::patch {

inline constexpr char kPatchMagic[8] = {'B', 'S', 'D', 'I', 'F', 'N', '4', '0'};
inline constexpr size_t kPatchHeaderSize = 32;
inline constexpr size_t kPatchNumberSize = 8;
inline constexpr size_t kControlTripleSize = 3 * kPatchNumberSize;
// Largest magnitude a patch number can carry.
inline constexpr int64_t kMaxPatchMagnitude = 0x7fffffff;

// Reads bytes 0..3 as a 32-bit two's-complement value and negates it (with
// 32-bit wrap-around) when the top bit of byte 7 is set. The result always
// fits in 32 bits.
int64_t ReadPatchNumber(const uint8_t* bytes);
// Writes |value| with the sign bit; |value| must not exceed
// kMaxPatchMagnitude.
void WritePatchNumber(int64_t value, uint8_t* bytes);

struct PatchHeader {
  int64_t controlLength = 0;
  int64_t diffLength = 0;
  int64_t newSize = 0;
};

enum class HeaderStatus {
  kOk,
  kTooShort,  // fewer than 32 bytes
  kBadMagic,
  kNegative,  // a length or the new size is negative
};

HeaderStatus ParsePatchHeader(const uint8_t* patch, size_t size, PatchHeader* header);

}  // namespace kvx::patch
