// Release-side tool: describes the launcher's own files, or its "dependence"
// folder, as a version map in the list layout, ready to publish.
#pragma once

#include <string>
#include <vector>

namespace kvx::tools {

inline constexpr const char* kLauncherVersionMapName = "launcher_version_map.txt";
inline constexpr const char* kDependenceVersionMapName = "dependence_version_map.txt";
// Written as the map's "version" when the caller gives none.
inline constexpr const char* kDefaultMapVersion = "1.0.0";

struct GeneratorStatus {
  bool ok = false;
  std::string error;     // empty when ok
  size_t fileCount = 0;  // entries written to the map
};

// The launcher executable, "resources.zip", the four font files, then every
// file below "cef" — all relative to `base_folder` — written to
// "launcher_version_map.txt" in `base_folder`. Files that are missing or
// cannot be read are left out.
GeneratorStatus MakeLauncherVersionMap(const std::string& baseFolder, const std::string& version);

// Every file below "dependence", written to "dependence_version_map.txt".
GeneratorStatus MakeDependenceVersionMap(const std::string& baseFolder, const std::string& version);

// The common core: hashes each of `relative_paths` (relative to
// `base_folder`, any separator) and writes the map to `output_name` in
// `base_folder`. Keys use "/" whatever the platform separator.
GeneratorStatus WriteFolderVersionMap(const std::string& baseFolder,
                                      const std::vector<std::string>& relativePaths,
                                      const std::string& version, const std::string& outputName);

}  // namespace kvx::tools
