// Applying one binary patch during an update, with the check that the
// result is the file the release describes.
#pragma once

#include <string>

namespace kvx::update {

enum class PatchOutcome {
  kApplied,           // `output` holds the new file, digest checked
  kAlreadyInstalled,  // the installed file is already the new one
  kFailed,            // no usable output: the file must come whole
};

struct PatchRequest {
  int patchOption = 2;    // 1: in memory, other positive values: streaming
  std::string installed;  // the old file
  std::string output;     // where the new file is written
  std::string patch;      // the patch file
  std::string md5;        // digest the new file must have
};

// Applies the patch and checks the output's digest. On failure *code is the
// applier's code (10000 for the in-memory applier, the streaming applier's
// detail, or its result when it gave no detail), or -4 when the output had
// another digest; the output is deleted. An installed file that already has
// the wanted digest (a run interrupted after it was put in place) counts as
// kAlreadyInstalled.
PatchOutcome ApplyCheckedPatch(const PatchRequest& request, int* code);

}  // namespace kvx::update
