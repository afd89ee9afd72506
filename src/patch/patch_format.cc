/*
 * Converts patch numbers to and from their 8 bytes and checks the fixed header built from them.
 * ParsePatchHeader stores the three numbers before it tests their signs, so they are filled in for
 * kNegative too.
 */
#include "patch/patch_format.h"

#include <cstring>

namespace kvx::patch {

int64_t ReadPatchNumber(const uint8_t* bytes) {
  uint32_t low = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                 (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  // Magnitude 5 with the sign bit becomes 0xfffffffb, which the cast turns into -5.
  if (bytes[7] & 0x80) low = 0u - low;  // wraps like a 32-bit negation
  return static_cast<int32_t>(low);
}

void WritePatchNumber(int64_t value, uint8_t* bytes) {
  const bool negative = value < 0;
  uint64_t magnitude = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(magnitude & 0xff);
    magnitude >>= 8;
  }
  if (negative) bytes[7] |= 0x80;
}

HeaderStatus ParsePatchHeader(const uint8_t* patch, size_t size, PatchHeader* header) {
  if (size < kPatchHeaderSize) return HeaderStatus::kTooShort;
  if (std::memcmp(patch, kPatchMagic, sizeof(kPatchMagic)) != 0) return HeaderStatus::kBadMagic;
  header->controlLength = ReadPatchNumber(patch + 8);
  header->diffLength = ReadPatchNumber(patch + 16);
  header->newSize = ReadPatchNumber(patch + 24);
  // Without the sign bit, a low word of 0x80000000 or more also reads as negative and is refused
  // here.
  if (header->controlLength < 0 || header->diffLength < 0 || header->newSize < 0) {
    return HeaderStatus::kNegative;
  }
  return HeaderStatus::kOk;
}

}  // namespace kvx::patch
