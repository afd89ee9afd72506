// What a pre-download leaves on disk: one folder per offered release below
// "update/predownload", named after the release, holding the files (or
// their patches) under their release paths, the offered map while the
// download runs ("tmp_predownload_version_map.txt") and, once every file is
// in, the finished map ("predownload_version_map.txt").
#pragma once

#include <cstdint>
#include <string>

#include "context/launcher_context.h"
#include "versionmap/version_map.h"

namespace kvx::update {

inline constexpr const char* kPreDownloadTmpMapName = "tmp_predownload_version_map.txt";
inline constexpr const char* kPreDownloadMapName = "predownload_version_map.txt";

// Only a release version ("A_B_C") names a pre-download folder: the
// version comes from the network.
bool IsReleaseVersionName(const std::string& version);

// The folder of release `version`; empty when it is not a release version.
std::string PreDownloadReleaseFolder(const context::LauncherContext& context,
                                     const std::string& version);

// -1 no offered release is known, 0 the offered release is completely
// pre-downloaded (its folder is listed and holds its finished map), 1 not
// yet. Worker thread: loads the finished map into its slot.
int LocalPreDownloadStatus(context::LauncherContext& context);

// Forgets the listed release folders that the installed game has caught up
// with: a release not newer than the installed one is deleted with its
// content, a newer one kept, a name that is no release version forgotten
// (its folder stays on disk). 0 when none is listed, -1 without an installed
// version, -2 when that is no release version; otherwise the number kept.
// Worker thread.
int CleanPreDownloadFolders(context::LauncherContext& context);

// Whether a pre-download of the offered release started and did not finish
// (its offered map is still there). Any thread.
bool PreDownloadUnfinished(const context::LauncherContext& context);

// Bytes of a plan: each entry's size, or its patch's when `usePatches` and
// the patch list has the path.
int64_t PlannedBytes(const versionmap::VersionMap& plan, const versionmap::VersionMap& patches,
                     bool usePatches);

}  // namespace kvx::update
