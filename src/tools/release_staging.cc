#include "tools/release_staging.h"

#include <filesystem>
#include <system_error>

#include "base/file_util.h"
#include "platform/file/file.h"

namespace kvx::tools {

namespace fs = std::filesystem;

StagingFolder::~StagingFolder() {
  if (!path_.empty() && !committed_) base::DeleteFolderTree(path_);
}

bool StagingFolder::Create(const std::string& destination, std::string* error) {
  std::error_code ec;
  fs::path target = fs::path(destination).lexically_normal();
  if (target.has_filename() == false) target = target.parent_path();  // "out/" -> "out"
  if (target.empty()) {
    *error = "no output folder given";
    return false;
  }
  if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
    *error = "output folder already exists: " + destination +
             " (a release is written to a new folder only)";
    return false;
  }
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!base::CreateFolderTree(parent.string())) {
    *error = "cannot create the folder " + parent.string();
    return false;
  }
  // Same parent, so the final rename stays on one file system.
  const std::string staging =
      target.string() + ".partial-" + std::to_string(platform::CurrentProcessId());
  base::DeleteFolderTree(staging);  // left over by a crashed run of the same pid
  if (!fs::create_directory(staging, ec)) {
    *error = "cannot create the staging folder " + staging;
    return false;
  }
  destination_ = target.string();
  path_ = staging;
  return true;
}

bool StagingFolder::Commit(std::string* error) {
  std::error_code ec;
  if (fs::exists(destination_, ec)) {
    *error = "output folder appeared while the release was written: " + destination_;
    return false;
  }
  fs::rename(path_, destination_, ec);
  if (ec) {
    *error = "cannot move the release into place at " + destination_ + ": " + ec.message();
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace kvx::tools
