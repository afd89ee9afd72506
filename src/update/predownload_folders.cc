/*
 * Works out how far pre-downloads have come from the folders on disk and the folder list kept in
 * the context. A version has to parse as a release before it becomes part of a path; otherwise the
 * folder comes back empty, and the status functions take that as nothing downloaded.
 */
#include "update/predownload_folders.h"

#include <algorithm>

#include "base/file_util.h"

namespace kvx::update {

bool IsReleaseVersionName(const std::string& version) {
  versionmap::ReleaseVersion parsed;
  return versionmap::ParseReleaseVersion(version, &parsed);
}

std::string PreDownloadReleaseFolder(const context::LauncherContext& context,
                                     const std::string& version) {
  if (!IsReleaseVersionName(version)) return std::string();
  return base::JoinPath(context.PreDownloadFolder(), version);
}

int LocalPreDownloadStatus(context::LauncherContext& context) {
  const std::string version = context.preDownload.Version();
  if (version.empty()) return -1;
  const std::vector<std::string>& folders = context.preDownload.folders.Get();
  const std::string folder = PreDownloadReleaseFolder(context, version);
  if (folder.empty() || std::find(folders.begin(), folders.end(), version) == folders.end()) {
    return 1;
  }
  versionmap::VersionMap& finished =
      context.VersionMapSlot(context::VersionSlot::kLocalPreDownload);
  // Being listed is not enough: the finished map must load and carry the offered version. It is
  // read straight into the shared slot.
  if (versionmap::LoadVersionMapFile(base::JoinPath(folder, kPreDownloadMapName), &finished,
                                     nullptr) &&
      versionmap::VersionOf(finished) == version) {
    return 0;
  }
  return 1;
}

int CleanPreDownloadFolders(context::LauncherContext& context) {
  std::vector<std::string>& folders = context.preDownload.folders.Get();
  if (folders.empty()) return 0;
  const std::string& installed = context.versions.game;
  // This test and the next come before the loop, so nothing is deleted without an installed
  // version to compare with.
  if (installed.empty()) return -1;
  versionmap::ReleaseVersion game;
  if (!versionmap::ParseReleaseVersion(installed, &game)) return -2;
  std::vector<std::string> kept;
  for (const std::string& name : folders) {
    versionmap::ReleaseVersion release;
    // A folder the launcher did not name after a release is not its to
    // delete: it is only forgotten.
    if (!versionmap::ParseReleaseVersion(name, &release)) continue;
    // With 1_2_0 installed, 1_3_0 is kept, while 1_2_0 and 1_1_0 are deleted.
    if (versionmap::CompareRelease(release, game) > 0) {
      kept.push_back(name);
    } else {
      base::DeleteFolderTree(base::JoinPath(context.PreDownloadFolder(), name));
    }
  }
  // `folders` refers to the context's own list, so this assignment is what forgets the dropped
  // names.
  folders = std::move(kept);
  return static_cast<int>(folders.size());
}

bool PreDownloadUnfinished(const context::LauncherContext& context) {
  const std::string folder = PreDownloadReleaseFolder(context, context.preDownload.Version());
  return !folder.empty() && base::FileExists(base::JoinPath(folder, kPreDownloadTmpMapName));
}

int64_t PlannedBytes(const versionmap::VersionMap& plan, const versionmap::VersionMap& patches,
                     bool usePatches) {
  int64_t total = 0;
  for (const auto& [path, entry] : plan) {
    auto patch = patches.find(path);
    // For files of 100 and 50 bytes with a 10-byte patch for the first, the total is 60 with
    // patches and 150 without.
    total += usePatches && patch != patches.end() ? patch->second.size : entry.size;
  }
  return total;
}

}  // namespace kvx::update
