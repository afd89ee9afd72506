#include "tools/release_patch_set.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/file_util.h"
#include "base/json_util.h"
#include "patch/md5.h"
#include "patch/patch_apply.h"
#include "patch/patch_writer.h"
#include "tools/budgeted_jobs.h"
#include "tools/release_progress.h"
#include "versionmap/version_map.h"

namespace kvx::tools {
namespace {

// Files at least this large get progress lines while they are diffed.
constexpr int64_t kLoggedDiffSize = int64_t{32} << 20;
// A patch is written under this suffix until the executable's patch has
// decided the suffix of all of them.
constexpr const char* kUnfinishedSuffix = ".partial";

struct ChangedFile {
  const ReleaseFile* oldFile;
  const ReleaseFile* newFile;
};

// Files of the old build whose content the release changes, the game
// executable first: its patch decides the suffix of all others.
std::vector<ChangedFile> FindChangedFiles(const PatchSetInput& input) {
  std::map<std::string, const ReleaseFile*> oldByPath;
  for (const ReleaseFile& file : input.oldFiles) oldByPath[file.releasePath] = &file;
  versionmap::VersionMap local = ToVersionMap(input.oldFiles);
  versionmap::VersionMap plan;
  std::vector<std::string> removed;
  versionmap::CompareVersionMaps(&local, ToVersionMap(input.newFiles), &plan, &removed);

  std::vector<ChangedFile> changed;
  for (const ReleaseFile& file : input.newFiles) {
    auto oldIt = oldByPath.find(file.releasePath);
    if (plan.count(file.releasePath) && oldIt != oldByPath.end()) {
      changed.push_back({oldIt->second, &file});
    }
  }
  std::stable_partition(changed.begin(), changed.end(), [&](const ChangedFile& c) {
    return c.newFile->releasePath == input.gameExecutable;
  });
  return changed;
}

// The peak memory of diffing a pair, as WritePatch holds it: both files,
// the old file's suffix array (4 bytes per byte), its window filter (1 byte
// per byte) and its bucket table, the diff block (up to the new size) and
// the control and extra blocks beside it (bounded here by the new size
// again), and the container.
uint64_t DiffMemory(const ChangedFile& file) {
  const auto oldSize = static_cast<uint64_t>(file.oldFile->size);
  const auto newSize = static_cast<uint64_t>(file.newFile->size);
  return 6 * oldSize + 3 * newSize + (uint64_t{64} << 20);
}

// Lines from several diffs at once: one at a time, each naming its file.
class SharedLog {
 public:
  explicit SharedLog(const ReleaseLog& log) : log_(log) {}
  explicit operator bool() const { return static_cast<bool>(log_); }
  void operator()(const std::string& line) {
    if (!log_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    log_(line);
  }

 private:
  const ReleaseLog& log_;
  std::mutex mutex_;
};

// Applies the patch once, with the applier the launcher uses by default,
// and compares the digest of what it wrote with the new file's, so that a
// release never ships a patch that the launcher would reject.
bool VerifyPatch(const ChangedFile& file, const std::string& patchPath,
                 const std::string& scratchPath, std::string* error) {
  int detail = 0;
  std::string digest;
  const int rc =
      patch::ApplyPatchStreaming(file.oldFile->localPath, scratchPath, patchPath, &detail, &digest);
  base::RemoveFile(scratchPath);
  if (rc != 0) {
    *error = "the patch for " + file.newFile->releasePath +
             " does not apply: " + patch::StreamingResultText(rc, detail);
    return false;
  }
  if (digest != file.newFile->md5) {
    *error = "the patch for " + file.newFile->releasePath + " does not rebuild the new file";
    return false;
  }
  return true;
}

enum class PatchOutcome { kShipped, kSkipped, kFailed };

// One changed file's diff: its place in the log, where its patch goes, and
// what came of it.
struct DiffJob {
  ChangedFile file;
  std::string label;        // "[3/26] data/level.bin"
  std::string patchPath;    // without its final suffix
  std::string scratchPath;  // where the check writes the rebuilt file
  PatchOutcome outcome = PatchOutcome::kFailed;
  versionmap::VersionEntry entry;  // the patch's digest and size
  std::string error;
};

// Diffs one changed file into the job's unfinished patch; the patch is kept
// only when it is smaller than the file and rebuilds it.
PatchOutcome WriteOnePatch(DiffJob* job, SharedLog* log) {
  const ChangedFile& file = job->file;
  const std::string unfinished = job->patchPath + kUnfinishedSuffix;
  if (!base::CreateFolderTree(base::ParentFolder(unfinished))) {
    job->error = "cannot create the folder for " + unfinished;
    return PatchOutcome::kFailed;
  }
  patch::PatchWriterOptions options;
  if (*log && file.newFile->size >= kLoggedDiffSize) {
    options.progress = StageProgress(
        [log, job](const std::string& line) { (*log)("    " + job->label + ": " + line); }, "");
  }
  std::string diffError;
  if (!patch::WritePatchFile(file.oldFile->localPath, file.newFile->localPath, unfinished,
                             &diffError, options)) {
    // Files the format cannot describe (2 GiB or more) are shipped whole.
    if (file.oldFile->size < patch::kMaxPatchInputSize &&
        file.newFile->size < patch::kMaxPatchInputSize) {
      job->error = "cannot diff " + file.newFile->releasePath + ": " + diffError;
      return PatchOutcome::kFailed;
    }
    (*log)("    " + job->label + ": no patch: " + diffError);
    return PatchOutcome::kSkipped;
  }
  if (!patch::ComputeFileMd5(unfinished, &job->entry.md5, &job->entry.size)) {
    job->error = "cannot read back " + unfinished;
    return PatchOutcome::kFailed;
  }
  if (job->entry.size >= file.newFile->size) {
    base::RemoveFile(unfinished);
    (*log)("    " + job->label + ": no patch: not smaller than the file");
    return PatchOutcome::kSkipped;
  }
  if (!VerifyPatch(file, unfinished, job->scratchPath, &job->error)) return PatchOutcome::kFailed;
  (*log)("    " + job->label + ": patch " + std::to_string(job->entry.size) + " bytes");
  return PatchOutcome::kShipped;
}

// Runs every job, several at once within the memory budget. False when one
// failed (its error is in its job); the others have ended by then.
bool RunDiffJobs(std::vector<DiffJob>* jobs, const PatchSetInput& input, SharedLog* log) {
  std::vector<BudgetedJob> work;
  for (DiffJob& job : *jobs) {
    BudgetedJob budgeted;
    budgeted.memory = DiffMemory(job.file);
    budgeted.run = [&job, log] {
      (*log)("  diff " + job.label + " (" + std::to_string(job.file.oldFile->size) + " -> " +
             std::to_string(job.file.newFile->size) + " bytes)");
      job.outcome = WriteOnePatch(&job, log);
      return job.outcome != PatchOutcome::kFailed;
    };
    work.push_back(std::move(budgeted));
  }
  return RunBudgetedJobs(std::move(work), input.memoryBudget, input.threads);
}

// Gives every shipped patch its final name: ".patch" when the executable
// has one, otherwise ".qvdiff".
bool NamePatches(std::vector<DiffJob>* jobs, const std::string& suffix, std::string* error) {
  for (DiffJob& job : *jobs) {
    if (job.outcome != PatchOutcome::kShipped) continue;
    const std::string finalPath = job.patchPath + suffix;
    if (!base::MoveFileOver(job.patchPath + kUnfinishedSuffix, finalPath)) {
      *error = "cannot rename the patch to " + finalPath;
      return false;
    }
  }
  return true;
}

}  // namespace

bool WritePatchSet(const PatchSetInput& input, const ReleaseLog& log, PatchSetSummary* summary,
                   std::string* error) {
  const std::string folder =
      base::JoinPath(base::JoinPath(input.releaseRoot, kPatchFolderName), input.oldVersion);
  const std::vector<ChangedFile> changed = FindChangedFiles(input);
  summary->oldVersion = input.oldVersion;
  summary->changedFiles = changed.size();
  summary->patches = 0;
  summary->suffix = kOtherPatchSuffix;
  SharedLog sharedLog(log);
  sharedLog("patches from " + input.oldVersion + ": " + std::to_string(changed.size()) +
            " changed files, diffed " + std::to_string(input.threads) + " at a time within " +
            std::to_string(input.memoryBudget >> 20) + " MiB");

  std::vector<DiffJob> jobs(changed.size());
  for (size_t i = 0; i < changed.size(); ++i) {
    DiffJob& job = jobs[i];
    job.file = changed[i];
    const std::string& path = changed[i].newFile->releasePath;
    job.label = std::string("[") + std::to_string(i + 1) + "/" + std::to_string(changed.size()) +
                "] " + path;
    job.patchPath = base::JoinPath(folder, path);
    job.scratchPath = input.scratchPath + "." + std::to_string(i);
  }
  // On failure the release's staging folder, patches and all, is dropped
  // by its owner.
  if (!RunDiffJobs(&jobs, input, &sharedLog)) {
    for (const DiffJob& job : jobs) {
      if (!job.error.empty()) {
        *error = job.error;
        break;
      }
    }
    return false;
  }

  // Once the executable has a patch, the launcher expects ".patch" on every
  // file of this folder.
  Json::Value patchList(Json::objectValue);
  for (const DiffJob& job : jobs) {
    if (job.outcome != PatchOutcome::kShipped) continue;
    if (job.file.newFile->releasePath == input.gameExecutable) {
      summary->suffix = kExecutablePatchSuffix;
    }
    ++summary->patches;
    patchList[job.file.newFile->releasePath]["md5"] = job.entry.md5;
    patchList[job.file.newFile->releasePath]["size"] = static_cast<Json::Int64>(job.entry.size);
  }
  if (!NamePatches(&jobs, summary->suffix, error)) return false;
  const std::string listPath = base::JoinPath(folder, kPatchListName);
  if (!base::CreateFolderTree(folder) || !base::WriteJsonFile(listPath, patchList)) {
    *error = "cannot write " + listPath;
    return false;
  }
  return true;
}

}  // namespace kvx::tools
