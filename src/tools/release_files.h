// The files of a build folder as a release describes them: release path
// ("/"-separated, relative), MD5 and size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "versionmap/version_map.h"

namespace kvx::tools {

struct ReleaseFile {
  std::string releasePath;  // key in the version map
  std::string localPath;    // where the file is read from
  std::string md5;
  int64_t size = 0;
};

using ReleaseLog = std::function<void(const std::string& line)>;

// Every regular file below `folder` (sub-folders entered, links to folders
// not followed), sorted by release path. Fails with a message when the
// folder is missing or a file's relative path cannot be a release path (the
// launcher would refuse it).
bool ListReleaseFiles(const std::string& folder, std::vector<ReleaseFile>* files,
                      std::string* error);

// Fills md5 and size of every file; logs progress through `log` (may be
// empty). Fails on the first unreadable file.
bool HashReleaseFiles(std::vector<ReleaseFile>* files, const ReleaseLog& log, std::string* error);

versionmap::VersionMap ToVersionMap(const std::vector<ReleaseFile>& files);

}  // namespace kvx::tools
