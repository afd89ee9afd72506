#include "base/file_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace kvx::base {

namespace {

constexpr char kSeparator = '/';

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Writes all of `content` to an open descriptor, retrying short writes.
bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string NormalizeFolder(const std::string& path, bool trailing) {
  std::string out = path;
  for (char& c : out) {
    if (IsSeparator(c)) c = kSeparator;
  }
  if (out.empty()) return out;
  if (trailing) {
    if (out.back() != kSeparator) out.push_back(kSeparator);
  } else {
    while (!out.empty() && out.back() == kSeparator) out.pop_back();
  }
  return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return NormalizeFolder(folder, true) + name;
}

std::string ParentFolder(const std::string& path) {
  size_t pos = path.find_last_of("/\\");
  if (pos == std::string::npos) return std::string();
  if (pos == 0) return path.substr(0, 1);
  return path.substr(0, pos);
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) data.append(buffer, n);
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) return false;
  content->swap(data);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  // A unique temporary name beside the target: same volume, so the rename is
  // atomic; unique, so two writers never share a half-written temp file.
  static std::atomic<unsigned> counter{0};
  std::string temp =
      path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  std::string parent = ParentFolder(path);
  int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool CreateFolderTree(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  return FolderExists(path);
}

bool DeleteFolderTree(const std::string& path) {
  std::error_code ec;
  if (!FolderExists(path)) return false;
  // Read-only files inside must not stop the removal.
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code permEc;
    fs::permissions(it->path(), fs::perms::owner_write,
                    fs::perm_options::add | fs::perm_options::nofollow, permEc);
  }
  ec.clear();
  fs::remove_all(path, ec);
  return !ec && !FolderExists(path);
}

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return -1;
  return static_cast<int64_t>(size);
}

namespace {

void ListInto(const fs::path& folder, const std::set<std::string>& skip,
              std::vector<std::string>* files) {
  std::error_code ec;
  std::vector<fs::path> subfolders;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code typeEc;
    // A link to a folder is not entered: a link cycle would never end.
    if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) {
      if (skip.count(it->path().filename().string()) == 0) subfolders.push_back(it->path());
    } else if (it->is_regular_file(typeEc)) {
      files->push_back(it->path().string());
    }
  }
  for (const fs::path& sub : subfolders) ListInto(sub, skip, files);
}

}  // namespace

std::vector<std::string> ListFilesRecursive(const std::string& folder,
                                            const std::set<std::string>& skip) {
  std::vector<std::string> files;
  if (FolderExists(folder)) ListInto(fs::path(NormalizeFolder(folder, false)), skip, &files);
  return files;
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) names.push_back(it->path().filename().string());
  }
  return names;
}

void GetUtcDateTime(std::string* date, std::string* time) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%4d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday);
  *date = buffer;
  std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
  *time = buffer;
}

}  // namespace kvx::base
