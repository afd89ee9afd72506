// Builders for hand-made BSDIFN40 patches and containers, and a folder in
// which the appliers run on real files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/patch_container.h"
#include "patch/patch_format.h"
#include "support/temp_dir.h"

namespace kvx::patch::testing {

// An 8-byte patch number in sign-and-magnitude form.
inline std::string Number(int64_t value) {
  uint8_t bytes[8];
  WritePatchNumber(value, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), 8);
}

// An 8-byte number with arbitrary low 32 bits and byte 7.
inline std::string RawNumber(uint32_t low, uint8_t byte7) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((low >> (8 * i)) & 0xff);
  bytes[7] = static_cast<char>(byte7);
  return bytes;
}

inline std::string Triple(int64_t x, int64_t y, int64_t z) {
  return Number(x) + Number(y) + Number(z);
}

// "BSDIFN40" and the three header numbers.
inline std::string Header(const std::string& controlLength, const std::string& diffLength,
                          const std::string& newSize) {
  return std::string(kPatchMagic, sizeof(kPatchMagic)) + controlLength + diffLength + newSize;
}

// A complete raw patch with lengths taken from the blocks.
inline std::string RawPatch(const std::string& control, const std::string& diff,
                            const std::string& extra, int64_t newSize) {
  return Header(Number(static_cast<int64_t>(control.size())),
                Number(static_cast<int64_t>(diff.size())), Number(newSize)) +
         control + diff + extra;
}

inline std::string LittleEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// The container of `raw`, with its true Lu.
inline std::string Container(const std::string& raw) {
  std::vector<uint8_t> container;
  std::string error;
  EncodePatchContainer({{reinterpret_cast<const uint8_t*>(raw.data()), raw.size()}}, 6, &container,
                       &error);
  return std::string(container.begin(), container.end());
}

// The container of `raw` with another Lu in its header.
inline std::string ContainerWithLu(const std::string& raw, uint32_t inflatedLength) {
  std::string container = Container(raw);
  return LittleEndian32(inflatedLength) + container.substr(4);
}

// The compressed stream of a container (without Lu/Lz).
inline std::string CompressedStream(const std::string& raw) { return Container(raw).substr(8); }

inline std::string Repeat(char c, size_t count) { return std::string(count, c); }

}  // namespace kvx::patch::testing
