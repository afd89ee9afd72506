#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/platform.h"
#include "platform/posix/posix_util.h"
#include "platform/posix/runtime_folder.h"

namespace kvx::platform {
namespace posix {

std::string PreparePrivateFolder(const std::string& path, uid_t owner) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info;
  // lstat: a symbolic link planted by someone else must not redirect us.
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != owner) return {};
  if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return {};
  return path;
}

}  // namespace posix

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A folder named by the environment is the user's own choice; it is only
// created when missing, never second-guessed.
std::string EnvironmentFolder(const char* variable) {
  std::string folder = WithoutTrailingSlashes(posix::AbsolutePathFromEnvironment(variable));
  if (folder.empty()) return {};
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) {
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
  }
  return folder;
}

}  // namespace

std::string RuntimeFolder() {
  std::string folder = EnvironmentFolder("KVX_RUNTIME_DIR");
  if (folder.empty()) folder = EnvironmentFolder("XDG_RUNTIME_DIR");
  if (!folder.empty()) return folder;
  uid_t uid = ::getuid();
  return posix::PreparePrivateFolder("/tmp/kvx-" + std::to_string(uid), uid);
}

}  // namespace kvx::platform
