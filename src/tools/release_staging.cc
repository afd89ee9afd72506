/*
 * Assembles output in a temporary sibling folder and renames it to its destination at the end.
 * Create has to succeed before path() names a folder and before Commit can work. Until Commit
 * succeeds, the destructor deletes the staging folder, so a caller may simply return on an error.
 */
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
  fs::path target = platform::PathFromUtf8(destination).lexically_normal();
  if (target.has_filename() == false) target = target.parent_path();  // "out/" -> "out"
  if (target.empty()) {
    *error = "no output folder given";
    return false;
  }
  // is_symlink also catches a dangling link, which exists() reports as absent.
  if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
    *error = "output folder already exists: " + destination +
             " (a release is written to a new folder only)";
    return false;
  }
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!base::CreateFolderTree(platform::Utf8FromPath(parent))) {
    *error = "cannot create the folder " + platform::Utf8FromPath(parent);
    return false;
  }
  // Same parent, so the final rename stays on one file system.
  const std::string staging =
      platform::Utf8FromPath(target) + ".partial-" + std::to_string(platform::CurrentProcessId());
  base::DeleteFolderTree(staging);  // left over by a crashed run of the same pid
  // Also false when the folder is still there, so a leftover that could not be deleted stops the
  // run.
  if (!fs::create_directory(platform::PathFromUtf8(staging), ec)) {
    *error = "cannot create the staging folder " + staging;
    return false;
  }
  destination_ = platform::Utf8FromPath(target);
  path_ = staging;
  return true;
}

bool StagingFolder::Commit(std::string* error) {
  std::error_code ec;
  // Checked again because a POSIX rename would silently replace an empty folder.
  if (fs::exists(platform::PathFromUtf8(destination_), ec)) {
    *error = "output folder appeared while the release was written: " + destination_;
    return false;
  }
  fs::rename(platform::PathFromUtf8(path_), platform::PathFromUtf8(destination_), ec);
  if (ec) {
    *error = "cannot move the release into place at " + destination_ + ": " + ec.message();
    return false;
  }
  // Set only after the rename, so a failed Commit still gets cleaned up.
  committed_ = true;
  return true;
}

}  // namespace kvx::tools
