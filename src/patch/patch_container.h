// The patch file as downloaded: Lu (uint32 LE, inflated length), Lz (uint32
// LE, compressed length), then one zlib stream of Lz bytes that inflates to
// the BSDIFN40 patch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvx::patch {

inline constexpr size_t kContainerHeaderSize = 8;

// The inflated patch: exactly the container's Lu bytes.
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

// Reads the container from the file's current position and inflates it.
// The stream must inflate to exactly Lu bytes: a shorter or longer one means
// a corrupt or forged patch and gives kInflateFailed, like a stream that
// does not inflate. A Lu larger than Lz bytes of deflate data can inflate to
// fails before anything is allocated for it.
int ReadPatchContainer(std::FILE* file, PatchBuffer* patch);

// Receives inflated bytes in order, a piece at a time; false stops the read,
// which then fails with kInflateFailed.
using InflatedSink = std::function<bool(const uint8_t* data, size_t size)>;
// Largest piece handed to an InflatedSink.
inline constexpr size_t kInflatePieceSize = size_t{1} << 20;

// ReadPatchContainer's checks and results, but the compressed stream is
// read a chunk at a time and the inflated bytes go to `sink` piece by piece
// instead of into one buffer of Lu bytes: the memory of a chunk and a
// piece, whatever Lz and Lu say. `on_length` learns Lu before the first
// piece (once Lu has passed the ceiling check). The sink may have seen
// bytes of a stream that then fails.
int ReadPatchContainerInPieces(std::FILE* file, const std::function<void(uint32_t)>& onLength,
                               const InflatedSink& sink);

// The inflated length (Lu) the container in the file at `path` declares:
// the most reading it can hold in memory (ReadPatchContainer holds all of
// it, SparsePatch its non-zero pages). 0 when the file cannot be read.
uint64_t DeclaredInflatedLength(const std::string& path);

// Builds a container around the concatenation of `parts` (zlib level
// `level`). False with a message when the patch is 4 GiB or more or zlib
// fails.
bool EncodePatchContainer(const std::vector<std::pair<const uint8_t*, size_t>>& parts, int level,
                          std::vector<uint8_t>* container, std::string* error);

// Fills the first kContainerHeaderSize bytes of `container`, which holds
// the compressed stream after them, with Lu (`inflated_length`) and Lz.
// False with a message when the stream is 4 GiB or more.
bool WriteContainerLengths(uint64_t inflatedLength, std::vector<uint8_t>* container,
                           std::string* error);

// Short description of a ReadPatchContainer code.
const char* ContainerResultText(int code);

}  // namespace kvx::patch
