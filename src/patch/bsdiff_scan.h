// The bsdiff matching loop over one segment of the new file: it finds
// approximate matches in the old file (exact seeds from the suffix index,
// extended forwards and backwards while at least half the bytes agree) and
// emits control triples, diff bytes (new - old) and extra bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "patch/patch_reader.h"
#include "patch/suffix_index.h"

namespace kvx::patch {

struct ScanOutput {
  std::vector<ControlTriple> triples;
  std::vector<uint8_t> diff;
  std::vector<uint8_t> extra;
};

// Scans new_data[begin, end) as if it were a whole file: the old position
// starts at 0, and the last triple moves it back to 0, so that segments
// scanned independently can be concatenated. Adds scanned byte counts to
// *progress as it goes. May throw std::bad_alloc.
void ScanSegment(std::span<const uint8_t> oldData, std::span<const uint8_t> newData, size_t begin,
                 size_t end, const SuffixIndex& index, std::atomic<int64_t>* progress,
                 ScanOutput* output);

}  // namespace kvx::patch
