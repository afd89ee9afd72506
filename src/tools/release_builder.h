// Publishing a release: the folder that a plain web server serves to the
// launcher. A game release holds the build's files under their release
// paths, "version_map.txt" (flat layout, with the release version in its
// "version" entry) and, per older build, "patchs/<old version>/" with a
// patch list and one BSDIFN40 patch per changed file. A launcher release
// holds the launcher's files and "launcher_version_map.txt".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/release_files.h"

namespace kvx::tools {

inline constexpr const char* kGameVersionMapName = "version_map.txt";
inline constexpr const char* kPatchFolderName = "patchs";
inline constexpr const char* kPatchListName = "patch_list.txt";
// The launcher probes for "<game executable>.patch" in the patch folder:
// when it exists every patch there carries ".patch", otherwise ".qvdiff".
inline constexpr const char* kExecutablePatchSuffix = ".patch";
inline constexpr const char* kOtherPatchSuffix = ".qvdiff";

// "A_B_C", three unsigned decimal numbers: the game's release versions.
bool IsGameReleaseVersion(const std::string& text);
// The launcher's own versions: "A_B_C" or "A.B.C" (its default is 1.0.0).
bool IsLauncherReleaseVersion(const std::string& text);

struct OldBuild {
  std::string folder;
  std::string version;
};

struct GameReleaseRequest {
  std::string newFolder;
  std::string version;
  std::string outRoot;
  std::vector<OldBuild> oldBuilds;
  // Release path of the game executable, whose patch decides the suffix.
  std::string gameExecutable;
  // Memory the parallel diffs may hold at once; 0: DefaultDiffMemoryBudget.
  uint64_t diffMemoryBudget = 0;
};

// Half the installed memory, at least 1 GiB.
uint64_t DefaultDiffMemoryBudget();

struct PatchSetSummary {
  std::string oldVersion;
  std::string suffix;
  size_t changedFiles = 0;  // files of the old build that the release changes
  size_t patches = 0;       // of those, shipped as a patch
};

struct ReleaseSummary {
  size_t files = 0;
  int64_t bytes = 0;
  std::vector<PatchSetSummary> patchSets;
};

// Writes the release into out_root, which must not exist yet. On failure
// nothing is left at out_root. `log` (may be empty) receives progress lines.
bool BuildGameRelease(const GameReleaseRequest& request, const ReleaseLog& log,
                      ReleaseSummary* summary, std::string* error);

struct LauncherReleaseRequest {
  std::string folder;
  std::string version;
  std::string outRoot;
};

bool BuildLauncherRelease(const LauncherReleaseRequest& request, const ReleaseLog& log,
                          ReleaseSummary* summary, std::string* error);

}  // namespace kvx::tools
