#include "tools/version_map_generator.h"

#include <filesystem>
#include <system_error>

#include "base/file_util.h"
#include "base/string_util.h"
#include "patch/md5.h"
#include "platform/platform.h"
#include "versionmap/version_map.h"

namespace kvx::tools {

namespace {

// Files the launcher release always consists of, in the order they are hashed.
std::vector<std::string> LauncherFixedFiles() {
  return {platform::ExecutableName("launcher"),
          "resources.zip",
          "SourceHanSansCNRegular.ttf",
          "SourceHanSansCNBold.ttf",
          "LomaN.ttf",
          "LomaB.ttf"};
}

// Appends every file below base_folder/folder as a path relative to
// base_folder.
void AppendFilesBelow(const std::string& baseFolder, const std::string& folder,
                      std::vector<std::string>* relativePaths) {
  const std::string prefix = base::NormalizeFolder(baseFolder, true);
  for (const std::string& path : base::ListFilesRecursive(base::JoinPath(baseFolder, folder))) {
    if (!base::StartsWith(path, prefix)) continue;  // cannot happen; never key a foreign path
    relativePaths->push_back(path.substr(prefix.size()));
  }
}

std::string ToReleaseKey(std::string relativePath) {
  for (char& c : relativePath) {
    if (c == platform::PathSeparator()) c = '/';
  }
  return relativePath;
}

// Only regular files are hashed: opening a FIFO would block the tool, and a
// folder opens but reads as empty, which would publish a bogus digest.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

GeneratorStatus WriteFolderVersionMap(const std::string& baseFolder,
                                      const std::vector<std::string>& relativePaths,
                                      const std::string& version, const std::string& outputName) {
  versionmap::VersionMap entries;
  for (const std::string& relative : relativePaths) {
    const std::string path = base::JoinPath(baseFolder, relative);
    if (!IsRegularFile(path)) continue;
    versionmap::VersionEntry entry;
    if (!patch::ComputeFileMd5(path, &entry.md5, &entry.size)) continue;
    entries[ToReleaseKey(relative)] = entry;
  }

  GeneratorStatus status;
  status.fileCount = entries.size();
  const std::string output = base::JoinPath(baseFolder, outputName);
  const std::string mapVersion = version.empty() ? kDefaultMapVersion : version;
  if (!versionmap::WriteVersionMapFile(output, mapVersion, entries)) {
    status.error = "cannot write " + output;
    return status;
  }
  status.ok = true;
  return status;
}

GeneratorStatus MakeLauncherVersionMap(const std::string& baseFolder, const std::string& version) {
  std::vector<std::string> files = LauncherFixedFiles();
  AppendFilesBelow(baseFolder, "cef", &files);
  return WriteFolderVersionMap(baseFolder, files, version, kLauncherVersionMapName);
}

GeneratorStatus MakeDependenceVersionMap(const std::string& baseFolder,
                                         const std::string& version) {
  std::vector<std::string> files;
  AppendFilesBelow(baseFolder, "dependence", &files);
  return WriteFolderVersionMap(baseFolder, files, version, kDependenceVersionMapName);
}

}  // namespace kvx::tools
