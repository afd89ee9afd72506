// Creates BSDIFN40 patches (the release side): the bsdiff algorithm over a
// suffix array of the old file, control/diff/extra blocks stored raw, the
// whole patch deflated into the container.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kvx::patch {

// Files of this size or more cannot be described: patch numbers carry only
// 31 bits of magnitude.
inline constexpr int64_t kMaxPatchInputSize = int64_t{1} << 31;

enum class PatchStage { kSorting, kMatching, kCompressing };
// Called on the caller's thread; percent is 0..100 within the stage.
using PatchProgress = std::function<void(PatchStage stage, int percent)>;

struct PatchWriterOptions {
  // The new data is matched in independent segments of about this size, in
  // parallel. The count depends only on the size, so a given pair always
  // gives the same patch.
  size_t segmentSize = size_t{32} << 20;
  PatchProgress progress;
};

// Builds the container that turns old_data into new_data. False with a
// message when an input is 2 GiB or larger or memory runs out.
bool WritePatch(std::span<const uint8_t> oldData, std::span<const uint8_t> newData,
                std::vector<uint8_t>* container, std::string* error,
                const PatchWriterOptions& options = {});

// The same for files; writes the container to patch_path.
bool WritePatchFile(const std::string& oldPath, const std::string& newPath,
                    const std::string& patchPath, std::string* error,
                    const PatchWriterOptions& options = {});

const char* PatchStageName(PatchStage stage);

}  // namespace kvx::patch
