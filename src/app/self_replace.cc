#include "app/self_replace.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "app/command_line.h"
#include "app/run_program.h"
#include "base/file_util.h"
#include "platform/file/file.h"
#include "platform/platform.h"
#include "versionmap/release_path.h"
#include "versionmap/version_map.h"

namespace kvx::app {

namespace fs = std::filesystem;

namespace {

std::string LauncherName() { return platform::ExecutableName("launcher"); }
std::string TemporaryLauncherName() { return platform::ExecutableName("launcher_temp"); }

// Copies `from` over `to` but keeps the mode `to` had: a downloaded
// replacement carries a plain file mode, and the launcher or a browser
// runtime helper must stay executable after being replaced.
bool CopyKeepingMode(const std::string& from, const std::string& to) {
  std::error_code ec;
  const fs::path target = platform::PathFromUtf8(to);
  const fs::file_status oldStatus = fs::status(target, ec);
  const bool hadFile = !ec && fs::is_regular_file(oldStatus);
  if (!base::CopyFileOver(from, to)) return false;
  if (hadFile) fs::permissions(target, oldStatus.permissions(), fs::perm_options::replace, ec);
  return true;
}

// Gives `to` the mode of `from` (the temporary launcher copy must be
// executable like the launcher it was copied from).
void CopyMode(const std::string& from, const std::string& to) {
  std::error_code ec;
  const fs::file_status status = fs::status(platform::PathFromUtf8(from), ec);
  if (!ec) {
    fs::permissions(platform::PathFromUtf8(to), status.permissions(), fs::perm_options::replace,
                    ec);
  }
}

// A font list entry must name a file directly in the "update" folder.
bool IsPlainFileName(const std::string& name) {
  if (name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  return versionmap::IsSafeReleasePath(name);
}

// The list keeps only what failed, for the next start to retry; it goes
// once nothing is left. If it cannot be rewritten it stays whole: entries
// already in place are then refused next time, as their sources are gone.
void KeepFailedEntries(const std::string& listPath, const std::vector<std::string>& failed) {
  if (failed.empty()) {
    base::RemoveFile(listPath);
    return;
  }
  versionmap::WritePathList(listPath, failed);
}

}  // namespace

std::vector<std::string> ReplaceArguments(const ReplaceRequest& request) {
  return {kReplaceVerb, request.source, request.destination, request.program};
}

bool PrepareSelfReplace(const std::string& programToStart, bool launcherUpdate,
                        const std::string& folder) {
  const std::string launcher = base::JoinPath(folder, LauncherName());
  const std::string temporary = base::JoinPath(folder, TemporaryLauncherName());
  if (base::CopyFileOver(launcher, temporary)) CopyMode(launcher, temporary);

  ReplaceRequest request;
  request.program = programToStart;
  if (launcherUpdate) {
    // Relative to the temporary copy's working directory, which is `folder`.
    request.source = base::JoinPath(kUpdateFolderName, LauncherName());
    request.destination = LauncherName();
  }
  // An absolute program path: whether a relative one is resolved before or
  // after the change of working directory is up to the platform.
  return RunProgram(platform::AbsolutePath(temporary), ReplaceArguments(request), folder);
}

void RunReplaceSteps(const ReplaceRequest& request, std::chrono::milliseconds delay) {
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  // The downloaded copy goes once it is in place; after a failed copy it
  // stays for the next replacement.
  if (!request.source.empty() && !request.destination.empty() &&
      CopyKeepingMode(request.source, request.destination)) {
    base::RemoveFile(request.source);
  }
  ApplyCefUpdateList(".");
  ApplyFontUpdateList(".");
  if (!request.program.empty()) RunProgram(request.program);
}

void ReplaceFinisher(const ReplaceRequest& request, std::chrono::milliseconds delay) {
  RunReplaceSteps(request, delay);
  SelfDelete();
}

void SelfDelete() { platform::DeleteSelfAndExit(); }

ListApplyResult ApplyCefUpdateList(const std::string& folder) {
  ListApplyResult result;
  const std::string updateFolder = base::JoinPath(folder, kUpdateFolderName);
  const std::string listPath = base::JoinPath(updateFolder, kCefUpdateListName);
  std::vector<std::string> entries;
  if (!versionmap::ReadPathList(listPath, &entries)) return result;
  result.listFound = true;

  std::vector<std::string> failed;
  for (const std::string& entry : entries) {
    const std::string source = base::JoinPath(updateFolder, entry);
    // A file that is not there can never be copied: keeping it would retry
    // it at every exit.
    if (!versionmap::IsSafeReleasePath(entry) || !base::FileExists(source)) {
      ++result.refused;
      continue;
    }
    const std::string destination = base::JoinPath(folder, entry);
    const std::string parent = base::ParentFolder(destination);
    if (!parent.empty()) base::CreateFolderTree(parent);
    if (CopyKeepingMode(source, destination)) {
      base::RemoveFile(source);
      ++result.applied;
    } else {
      failed.push_back(entry);
    }
  }
  result.failed = failed.size();
  KeepFailedEntries(listPath, failed);
  return result;
}

ListApplyResult ApplyFontUpdateList(const std::string& folder) {
  ListApplyResult result;
  const std::string updateFolder = base::JoinPath(folder, kUpdateFolderName);
  const std::string listPath = base::JoinPath(updateFolder, kFontUpdateListName);
  std::vector<std::string> entries;
  if (!versionmap::ReadPathList(listPath, &entries)) return result;
  result.listFound = true;

  const std::string fontsFolder = platform::FontsFolder();
  // Without a fonts folder every font fails, and the list waits for a later start.
  const bool haveFontsFolder = !fontsFolder.empty() && base::CreateFolderTree(fontsFolder);
  std::vector<std::string> failed;
  for (const std::string& name : entries) {
    const std::string source = base::JoinPath(updateFolder, name);
    if (!IsPlainFileName(name) || !base::FileExists(source)) {
      // Can never succeed; keeping the list for it would retry it forever.
      ++result.refused;
      continue;
    }
    if (!haveFontsFolder || !base::CopyFileOver(source, base::JoinPath(fontsFolder, name))) {
      failed.push_back(name);
      continue;
    }
    if (base::CopyFileOver(source, base::JoinPath(folder, name))) base::RemoveFile(source);
    ++result.applied;
  }
  result.failed = failed.size();
  KeepFailedEntries(listPath, failed);
  return result;
}

}  // namespace kvx::app
