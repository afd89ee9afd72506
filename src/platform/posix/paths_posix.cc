// Executable location, working directory, free space, the clock and the
// per-user data folders.
#include <errno.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file/file.h"
#include "platform/platform.h"
#include "platform/posix/posix_util.h"

namespace kvx::platform {

std::string ExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink truncates silently; a full buffer may mean a longer path.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return buffer;
    }
    if (buffer.size() >= 65536) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

bool SetWorkingDirectory(const std::string& folder) {
  return !folder.empty() && ::chdir(folder.c_str()) == 0;
}

std::string WorkingDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE || buffer.size() >= 65536) return {};
    buffer.resize(buffer.size() * 2);
  }
}

char PathSeparator() { return kPathSeparator; }

std::string ExecutableName(const std::string& base) { return base; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool FreeDiskSpace(const std::string& path, uint64_t* bytes) {
  if (bytes == nullptr) return false;
  std::filesystem::path current(path.empty() ? std::string(".") : path);
  // Walk up to the nearest folder that exists: the volume of a folder that
  // is about to be created is the volume of its existing parent.
  for (;;) {
    struct statvfs info;
    if (::statvfs(current.c_str(), &info) == 0) {
      *bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    std::filesystem::path parent = current.parent_path();
    if (parent.empty()) parent = ".";
    if (parent == current) return false;
    current = parent;
  }
}

uint64_t TickCountMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

std::string FontsFolder() {
  std::string data = posix::XdgFolder("XDG_DATA_HOME", ".local/share");
  return data.empty() ? std::string() : data + "/fonts";
}

}  // namespace kvx::platform
