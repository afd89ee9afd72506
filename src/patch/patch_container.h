// The patch file as downloaded: Lu (uint32 LE, inflated length), Lz (uint32
// LE, compressed length), then one zlib stream of Lz bytes that inflates to
// the BSDIFN40 patch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kvx::patch {

inline constexpr size_t kContainerHeaderSize = 8;

// The inflated patch. `size` is at most the container's Lu.
struct PatchBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  const uint8_t* data() const { return bytes.get(); }
};

// ReadPatchContainer results.
namespace container {
inline constexpr int kOk = 1;
inline constexpr int kLuReadFailed = -1;
inline constexpr int kLuShort = -2;
inline constexpr int kLzReadFailed = -3;
inline constexpr int kLzShort = -4;
inline constexpr int kDataReadFailed = -5;
inline constexpr int kDataShort = -6;
inline constexpr int kInflateFailed = -7;
}  // namespace container

// Reads the container from the file's current position and inflates it into
// a buffer of Lu + 1000 bytes, retrying once with 2 * Lu bytes when that is
// too small. Neither buffer is ever larger than the most Lz bytes of deflate
// data can inflate to, so a forged Lu cannot force a large allocation. When
// the stream inflates to fewer than Lu bytes, `size` is the inflated length
// (the rest of the buffer holds nothing of the patch); otherwise it is Lu.
int ReadPatchContainer(std::FILE* file, PatchBuffer* patch);

// Builds a container around the concatenation of `parts` (zlib level
// `level`). False with a message when the patch is 4 GiB or more or zlib
// fails.
bool EncodePatchContainer(const std::vector<std::pair<const uint8_t*, size_t>>& parts, int level,
                          std::vector<uint8_t>* container, std::string* error);

// Short description of a ReadPatchContainer code.
const char* ContainerResultText(int code);

}  // namespace kvx::patch
