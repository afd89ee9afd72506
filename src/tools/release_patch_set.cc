#include "tools/release_patch_set.h"

#include <algorithm>
#include <map>

#include "base/file_util.h"
#include "base/json_util.h"
#include "patch/md5.h"
#include "patch/patch_apply.h"
#include "patch/patch_writer.h"
#include "tools/release_progress.h"
#include "versionmap/version_map.h"

namespace kvx::tools {
namespace {

// Files at least this large get progress lines while they are diffed.
constexpr int64_t kLoggedDiffSize = int64_t{32} << 20;

struct ChangedFile {
  const ReleaseFile* old_file;
  const ReleaseFile* new_file;
};

// Files of the old build whose content the release changes, the game
// executable first: its patch decides the suffix of all others.
std::vector<ChangedFile> FindChangedFiles(const PatchSetInput& input) {
  std::map<std::string, const ReleaseFile*> old_by_path;
  for (const ReleaseFile& file : input.old_files) old_by_path[file.release_path] = &file;
  versionmap::VersionMap local = ToVersionMap(input.old_files);
  versionmap::VersionMap plan;
  std::vector<std::string> removed;
  versionmap::CompareVersionMaps(&local, ToVersionMap(input.new_files), &plan, &removed);

  std::vector<ChangedFile> changed;
  for (const ReleaseFile& file : input.new_files) {
    auto old_it = old_by_path.find(file.release_path);
    if (plan.count(file.release_path) && old_it != old_by_path.end()) {
      changed.push_back({old_it->second, &file});
    }
  }
  std::stable_partition(changed.begin(), changed.end(), [&](const ChangedFile& c) {
    return c.new_file->release_path == input.game_executable;
  });
  return changed;
}

patch::PatchWriterOptions DiffOptions(const ReleaseFile& file, const ReleaseLog& log) {
  patch::PatchWriterOptions options;
  if (file.size >= kLoggedDiffSize) options.progress = StageProgress(log, "    ");
  return options;
}

// Applies the patch once and compares the result with the new file's
// digest, so that a release never ships a patch that the launcher would
// reject.
bool VerifyPatch(const ChangedFile& file, const std::string& patch_path,
                 const std::string& scratch_path, std::string* error) {
  int detail = 0;
  const int rc =
      patch::ApplyPatchStreaming(file.old_file->local_path, scratch_path, patch_path, &detail);
  std::string digest;
  int64_t size = 0;
  const bool hashed = rc == 0 && patch::ComputeFileMd5(scratch_path, &digest, &size);
  base::RemoveFile(scratch_path);
  if (rc != 0) {
    *error = "the patch for " + file.new_file->release_path +
             " does not apply: " + patch::StreamingResultText(rc, detail);
    return false;
  }
  if (!hashed || digest != file.new_file->md5) {
    *error = "the patch for " + file.new_file->release_path + " does not rebuild the new file";
    return false;
  }
  return true;
}

enum class PatchOutcome { kShipped, kSkipped, kFailed };

// Diffs one changed file into patch_path; the patch is kept only when it is
// smaller than the file and rebuilds it. *entry receives the patch's digest.
PatchOutcome WriteOnePatch(const ChangedFile& file, const std::string& patch_path,
                           const std::string& scratch, const ReleaseLog& log,
                           versionmap::VersionEntry* entry, std::string* error) {
  if (!base::CreateFolderTree(base::ParentFolder(patch_path))) {
    *error = "cannot create the folder for " + patch_path;
    return PatchOutcome::kFailed;
  }
  std::string diff_error;
  if (!patch::WritePatchFile(file.old_file->local_path, file.new_file->local_path, patch_path,
                             &diff_error, DiffOptions(*file.new_file, log))) {
    // Files the format cannot describe (2 GiB or more) are shipped whole.
    if (file.old_file->size < patch::kMaxPatchInputSize &&
        file.new_file->size < patch::kMaxPatchInputSize) {
      *error = "cannot diff " + file.new_file->release_path + ": " + diff_error;
      return PatchOutcome::kFailed;
    }
    if (log) log("    no patch: " + diff_error);
    return PatchOutcome::kSkipped;
  }
  if (!patch::ComputeFileMd5(patch_path, &entry->md5, &entry->size)) {
    *error = "cannot read back " + patch_path;
    return PatchOutcome::kFailed;
  }
  if (entry->size >= file.new_file->size) {
    base::RemoveFile(patch_path);
    if (log) log("    no patch: not smaller than the file");
    return PatchOutcome::kSkipped;
  }
  if (!VerifyPatch(file, patch_path, scratch, error)) return PatchOutcome::kFailed;
  if (log) log("    patch " + std::to_string(entry->size) + " bytes");
  return PatchOutcome::kShipped;
}

}  // namespace

bool WritePatchSet(const PatchSetInput& input, const ReleaseLog& log, PatchSetSummary* summary,
                   std::string* error) {
  const std::string folder =
      base::JoinPath(base::JoinPath(input.release_root, kPatchFolderName), input.old_version);
  const std::vector<ChangedFile> changed = FindChangedFiles(input);
  summary->old_version = input.old_version;
  summary->changed_files = changed.size();
  summary->patches = 0;
  summary->suffix = kOtherPatchSuffix;
  if (log) {
    log("patches from " + input.old_version + ": " + std::to_string(changed.size()) +
        " changed files");
  }

  Json::Value patch_list(Json::objectValue);
  for (size_t i = 0; i < changed.size(); ++i) {
    const ChangedFile& file = changed[i];
    const std::string& path = file.new_file->release_path;
    // The executable comes first; once its patch exists, the launcher
    // expects ".patch" on every file of this folder.
    const bool is_executable = path == input.game_executable;
    const std::string suffix = is_executable ? kExecutablePatchSuffix : summary->suffix;
    if (log) {
      log("  diff [" + std::to_string(i + 1) + "/" + std::to_string(changed.size()) + "] " + path +
          " (" + std::to_string(file.old_file->size) + " -> " +
          std::to_string(file.new_file->size) + " bytes)");
    }
    versionmap::VersionEntry entry;
    switch (WriteOnePatch(file, base::JoinPath(folder, path + suffix), input.scratch_path, log,
                          &entry, error)) {
      case PatchOutcome::kFailed:
        return false;
      case PatchOutcome::kSkipped:
        continue;
      case PatchOutcome::kShipped:
        break;
    }
    if (is_executable) summary->suffix = kExecutablePatchSuffix;
    ++summary->patches;
    patch_list[path]["md5"] = entry.md5;
    patch_list[path]["size"] = static_cast<Json::Int64>(entry.size);
  }
  const std::string list_path = base::JoinPath(folder, kPatchListName);
  if (!base::CreateFolderTree(folder) || !base::WriteJsonFile(list_path, patch_list)) {
    *error = "cannot write " + list_path;
    return false;
  }
  return true;
}

}  // namespace kvx::tools
