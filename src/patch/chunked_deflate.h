// The patch container's zlib stream, compressed on several cores.
//
// zlib's level 9 spends minutes on the diff block of a large patch (its
// long runs of zeros and near-repeats keep the lazy matcher searching), on
// one core. Here the inflated patch is cut into chunks that are deflated
// independently (libdeflate, whose strongest levels also give smaller
// output than zlib's) on all cores and joined into one stream: each chunk
// but the last has its final-block flag cleared and ends with an empty
// stored block, which brings the next chunk's blocks to a byte boundary.
// The result is one ordinary zlib stream that any inflater reads; only the
// 32 KiB of history at each chunk edge is lost to the matcher. Chunks never
// span two parts, so that each part can have the level that pays for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvx::patch {

// Whether this build has the chunked compressor (libdeflate); without it
// EncodePatchContainerInChunks uses zlib's level 9 on one core.
bool HaveChunkedDeflate();

// One part of the inflated patch and the libdeflate level (1 to 12) its
// chunks are deflated at.
struct ChunkedPart {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int level = 9;
};

// Builds the container of the concatenation of `parts` like
// EncodePatchContainer, deflating chunks of up to `chunk_size` bytes of each
// part at the part's level on up to `threads` threads. False with a message
// when the patch is 4 GiB or more or memory runs out.
bool EncodePatchContainerInChunks(const std::vector<ChunkedPart>& parts, unsigned threads,
                                  size_t chunkSize, std::vector<uint8_t>* container,
                                  std::string* error);

}  // namespace kvx::patch
