// Rebuilding an installed map by hashing: which files to hash and under
// which release path each one is recorded.
#pragma once

#include <string>
#include <vector>

namespace kvx::update {

// The launcher's own files: its skin package and fonts, then everything
// below its "cef" folder.
std::vector<std::string> LauncherFilesToHash(const std::string& launcherFolder);
// Everything below the install folder except folders named "save",
// "update", "exception" and "cef_temp" (at any depth).
std::vector<std::string> GameFilesToHash(const std::string& gameFolder);
// The release path of `path` below `scanFolder`: the rest after the folder
// and its separator, with "/" as separator.
std::string ScanKey(const std::string& scanFolder, const std::string& path);

}  // namespace kvx::update
