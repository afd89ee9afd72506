#include "update/patched_file.h"

#include "base/file_util.h"
#include "patch/md5.h"
#include "patch/patch_apply.h"

namespace kvx::update {

namespace {

constexpr int kInMemoryFailureCode = 10000;
constexpr int kDigestMismatchCode = -4;

bool HasDigest(const std::string& path, const std::string& md5) {
  std::string digest;
  int64_t size = 0;
  return patch::FileMatchesMd5(path, md5, &digest, &size);
}

// Runs the chosen applier; 0 with the digest of the written output, or the
// failure code.
int RunApplier(const PatchRequest& request, std::string* outputMd5) {
  if (request.patchOption == 1) {
    return patch::ApplyPatchInMemory(request.installed, request.output, request.patch, outputMd5) ==
                   0
               ? 0
               : kInMemoryFailureCode;
  }
  int detail = 0;
  const int result = patch::ApplyPatchStreaming(request.installed, request.output, request.patch,
                                                &detail, outputMd5);
  if (result == patch::streaming::kOk) return 0;
  return detail != 0 ? detail : result;
}

}  // namespace

PatchOutcome ApplyCheckedPatch(const PatchRequest& request, int* code) {
  // The output is digested as the applier writes it: checking it costs no
  // second pass over a file that may be hundreds of MiB.
  std::string outputMd5;
  *code = RunApplier(request, &outputMd5);
  if (*code == 0) {
    if (outputMd5 == request.md5) return PatchOutcome::kApplied;
    *code = kDigestMismatchCode;
  }
  // Whatever the applier left is not the release's file.
  base::RemoveFile(request.output);
  if (HasDigest(request.installed, request.md5)) return PatchOutcome::kAlreadyInstalled;
  return PatchOutcome::kFailed;
}

}  // namespace kvx::update
