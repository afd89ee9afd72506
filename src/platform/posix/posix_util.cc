/*
 * Builds folder and file paths from environment variables and the user database, and closes owned
 * descriptors. An empty string means failure in the path helpers, and they pass it on, so a caller
 * never gets a path that lacks its base folder.
 */
#include "platform/posix/posix_util.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/platform.h"

namespace kvx::platform::posix {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string RuntimeFile(const std::string& fileName) {
  if (!IsPlainFileName(fileName)) return {};
  std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  return folder + "/" + fileName;
}

std::string AbsolutePathFromEnvironment(const char* variable) {
  const char* value = ::getenv(variable);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string HomeFolder() {
  std::string home = AbsolutePathFromEnvironment("HOME");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // A zero return with found still null means the user has no entry. pw_dir points into buffer, so
  // the result is copied out before buffer is destroyed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  return found->pw_dir;
}

std::string XdgFolder(const char* variable, const char* belowHome) {
  std::string folder = AbsolutePathFromEnvironment(variable);
  if (!folder.empty()) return folder;
  std::string home = HomeFolder();
  if (home.empty()) return {};
  // With HOME set to / this gives /.config, not //.config.
  if (home.back() != '/') home += '/';
  return home + belowHome;
}

}  // namespace kvx::platform::posix
