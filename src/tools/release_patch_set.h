// The patches from one older build to a release: "patchs/<old version>/"
// with "patch_list.txt" and one patch per changed file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/release_builder.h"
#include "tools/release_files.h"

namespace kvx::tools {

struct PatchSetInput {
  std::string oldVersion;
  std::vector<ReleaseFile> oldFiles;  // hashed
  std::vector<ReleaseFile> newFiles;  // hashed, as staged in the release
  std::string releaseRoot;            // the staging folder
  std::string scratchPath;            // a file outside the release, for checking patches
  std::string gameExecutable;         // release path
  // Changed files are diffed on up to `threads` threads at once, as many as
  // fit in `memory_budget` bytes by their estimated peak (both files, the
  // old file's suffix index, the patch blocks): about 5 bytes per old byte
  // and 3 per new byte. A pair larger than the budget is diffed alone.
  unsigned threads = 1;
  uint64_t memoryBudget = 0;
};

// Writes the patch folder. A changed file gets a patch when the patch is
// smaller than the file (otherwise the launcher downloads it whole); each
// patch is applied once to prove that it rebuilds the new file's digest.
bool WritePatchSet(const PatchSetInput& input, const ReleaseLog& log, PatchSetSummary* summary,
                   std::string* error);

}  // namespace kvx::tools
