#include "versionmap/release_path.h"

#include <string_view>

namespace kvx::versionmap {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasParentComponent(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Paths arrive from release documents and are joined to the install folder;
// anything that could leave that folder, or mean different files on
// different systems, is refused before it reaches the file system.
bool IsSafeReleasePath(const std::string& path) {
  if (path.empty()) return false;
  if (path.find('\0') != std::string::npos) return false;
  if (path.find('\\') != std::string::npos) return false;
  if (path[0] == '/') return false;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return false;
  return !HasParentComponent(path);
}

}  // namespace kvx::versionmap
