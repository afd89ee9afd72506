/*
 * Lists the files to hash and turns their paths into the keys they are recorded under.
 */
#include "update/local_scan.h"

#include <algorithm>

#include "base/file_util.h"
#include "base/string_util.h"

namespace kvx::update {

std::vector<std::string> LauncherFilesToHash(const std::string& launcherFolder) {
  std::vector<std::string> files;
  // These names are added without a look at the disk, so a listed file may be absent.
  for (const char* name : {"resources.zip", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf",
                           "LomaN.ttf", "LomaB.ttf"}) {
    files.push_back(base::JoinPath(launcherFolder, name));
  }
  for (std::string& path : base::ListFilesRecursive(base::JoinPath(launcherFolder, "cef"))) {
    files.push_back(std::move(path));
  }
  return files;
}

std::vector<std::string> GameFilesToHash(const std::string& gameFolder) {
  return base::ListFilesRecursive(gameFolder, {"save", "update", "exception", "cef_temp"});
}

std::string ScanKey(const std::string& scanFolder, const std::string& path) {
  // With the prefix C:\game\, the path C:\game\data\a.pak gives data/a.pak. A path outside the
  // folder stays whole apart from its separators.
  const std::string prefix = base::NormalizeFolder(scanFolder, true);
  std::string key = base::StartsWith(path, prefix) ? path.substr(prefix.size()) : path;
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

}  // namespace kvx::update
