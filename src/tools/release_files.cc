/*
 * Turns a build folder into the data of a version map in three steps that share one vector.
 * Listing fills the paths, hashing adds digest and size to the same entries, and the conversion
 * copies these into a map, so it has to come after hashing.
 */
#include "tools/release_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "patch/md5.h"
#include "platform/file/file.h"
#include "versionmap/release_path.h"

namespace kvx::tools {
namespace {

namespace fs = std::filesystem;

// Hashing progress is logged about every this many bytes.
constexpr int64_t kHashLogStep = int64_t{256} << 20;

}  // namespace

bool ListReleaseFiles(const std::string& folder, std::vector<ReleaseFile>* files,
                      std::string* error) {
  files->clear();
  std::error_code ec;
  const fs::path root = platform::PathFromUtf8(folder);
  if (!fs::is_directory(root, ec)) {
    *error = "folder not found: " + folder;
    return false;
  }
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  // The error_code overloads report failures without throwing. An error ends the loop just as the
  // last entry does, so `ec` is tested again afterwards; otherwise a partial list would pass as
  // complete.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    ReleaseFile file;
    file.localPath = platform::Utf8FromPath(it->path());
    // Below the root "/b", the file "/b/data/level.bin" becomes "data/level.bin", with forward
    // slashes on Windows too.
    file.releasePath = platform::GenericUtf8FromPath(it->path().lexically_relative(root));
    if (!versionmap::IsSafeReleasePath(file.releasePath)) {
      *error = "file name cannot be published (the launcher refuses such release paths): " +
               file.localPath;
      return false;
    }
    files->push_back(std::move(file));
  }
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  // Directory iteration has no specified order; sorting makes the list repeatable.
  std::sort(files->begin(), files->end(), [](const ReleaseFile& a, const ReleaseFile& b) {
    return a.releasePath < b.releasePath;
  });
  return true;
}

bool HashReleaseFiles(std::vector<ReleaseFile>* files, const ReleaseLog& log, std::string* error) {
  int64_t hashed = 0;
  int64_t nextLog = kHashLogStep;
  size_t index = 0;
  for (ReleaseFile& file : *files) {
    ++index;
    if (!patch::ComputeFileMd5(file.localPath, &file.md5, &file.size)) {
      *error = "cannot read " + file.localPath;
      return false;
    }
    hashed += file.size;
    if (log && hashed >= nextLog) {
      log("  hashed " + std::to_string(index) + "/" + std::to_string(files->size()) + " files, " +
          std::to_string(hashed >> 20) + " MiB");
      // Counted from the current total, not from the last threshold: after a first file of 1024
      // MiB the next line is due at 1280 MiB, so one large file does not cause a run of lines.
      nextLog = hashed + kHashLogStep;
    }
  }
  return true;
}

versionmap::VersionMap ToVersionMap(const std::vector<ReleaseFile>& files) {
  versionmap::VersionMap map;
  for (const ReleaseFile& file : files) map[file.releasePath] = {file.md5, file.size};
  return map;
}

}  // namespace kvx::tools
