/*
 * Combines the base file helpers into the steps that put update files in place. Success is told by
 * the return value, while permission changes are best effort and do not alter it.
 */
#include "update/install_file.h"

#include <filesystem>
#include <system_error>

#include "base/file_util.h"
#include "platform/file/file.h"

namespace kvx::update {

namespace fs = std::filesystem;

bool CreateParentFolder(const std::string& path) {
  const std::string parent = base::ParentFolder(path);
  // An empty parent means a bare file name, which needs no folder.
  return parent.empty() || base::CreateFolderTree(parent);
}

bool PlaceFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  // Read before the move: afterwards `to` is the new file and the old permission bits are gone.
  const fs::file_status oldStatus = fs::status(platform::PathFromUtf8(to), ec);
  const bool replacing = !ec && fs::is_regular_file(oldStatus);
  bool placed = base::MoveFileOver(from, to);
  if (!placed && base::CopyFileOver(from, to)) {
    base::RemoveFile(from);
    placed = true;
  }
  if (placed && replacing) {
    fs::permissions(platform::PathFromUtf8(to), oldStatus.permissions(), fs::perm_options::replace,
                    ec);
  }
  return placed;
}

bool PromoteFile(const std::string& from, const std::string& to) {
  std::string content;
  if (!base::ReadWholeFile(from, &content)) return false;
  return base::WriteFileAtomic(to, content);
}

void MarkExecutable(const std::string& path) {
  std::error_code ec;
  const fs::path file = platform::PathFromUtf8(path);
  const fs::perms perms = fs::status(file, ec).permissions();
  if (ec) return;
  fs::perms add = fs::perms::none;
  // Each class gains execute only where it can read: 0644 becomes 0755, and 0640 becomes 0750.
  if ((perms & fs::perms::owner_read) != fs::perms::none) add |= fs::perms::owner_exec;
  if ((perms & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((perms & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  fs::permissions(file, add, fs::perm_options::add, ec);
}

}  // namespace kvx::update
