/*
 * Wraps file and path work so that failure comes back as a return value. Content is read, written
 * and replaced through the platform layer, while queries, folder trees and listings go through
 * std::filesystem with error codes in place of exceptions. Paths stay UTF-8 strings and are
 * converted only at the calls that need a native path. The helpers build on one another: the
 * atomic write uses the parent folder and file removal, and the recursive listing starts from a
 * normalized folder.
 */
#include "base/file_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/file/file.h"

namespace fs = std::filesystem;

namespace kvx::base {

namespace {

using platform::PathFromUtf8;
using platform::Utf8FromPath;

constexpr char kSeparator = platform::kPathSeparator;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Only separators at the end are added or removed; doubled ones inside stay. With '/' as the
// platform separator, "a\\b//" becomes "a/b" without `trailing` and is "a/b//" with it.
std::string NormalizeFolder(const std::string& path, bool trailing) {
  std::string out = path;
  for (char& c : out) {
    if (IsSeparator(c)) c = kSeparator;
  }
  // back() needs a non-empty string, and adding a separator to an empty path would turn it into
  // the root.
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

// Cuts at the last separator of either kind: "a/b" gives "a", "a/b/" gives "a/b", and a bare "a"
// gives an empty string.
std::string ParentFolder(const std::string& path) {
  size_t pos = path.find_last_of("/\\");
  if (pos == std::string::npos) return std::string();
  // For "/a" the separator is itself the parent, so it is kept; cutting before it would leave
  // nothing.
  if (pos == 0) return path.substr(0, 1);
  return path.substr(0, pos);
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  platform::File file = platform::File::Open(path, platform::FileAccess::kRead);
  if (!file.valid()) return false;
  std::string data;
  char buffer[65536];
  int64_t n;
  while ((n = file.Read(buffer, sizeof(buffer))) > 0) data.append(buffer, static_cast<size_t>(n));
  if (n < 0) return false;
  // Handed over only after a complete read, so a failure midway leaves the caller's string as it
  // was.
  content->swap(data);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  platform::File file = platform::File::Open(path, platform::FileAccess::kCreateAlways);
  bool ok = file.WriteAll(content.data(), content.size());
  // Buffered data may fail to reach the file as late as the close, so a failed close fails the
  // write.
  if (!file.Close()) ok = false;
  return ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  // A unique temporary name beside the target: same volume, so the rename is
  // atomic; unique, so two writers never share a half-written temp file.
  static std::atomic<unsigned> counter{0};
  // For "a.json" in process 412 the first call of a run yields "a.json.tmp.412.0"; the counter
  // then moves on for each call, whatever its target.
  const std::string temp = path + ".tmp." + std::to_string(platform::CurrentProcessId()) + "." +
                           std::to_string(counter.fetch_add(1));
  platform::File file = platform::File::Open(temp, platform::FileAccess::kCreateNew);
  if (!file.valid()) return false;
  // The data must be on disk before the rename; otherwise a crash could leave the new name on
  // incomplete content.
  bool ok = file.WriteAll(content.data(), content.size()) && file.Flush();
  // Closes before the rename, and after a failed write too, so that no open handle of ours is in
  // the way of replacing or removing the file.
  if (!file.Close()) ok = false;
  if (ok && !platform::ReplaceFile(temp, path)) ok = false;
  if (!ok) {
    RemoveFile(temp);
    return false;
  }
  // Make the rename itself durable.
  platform::SyncFolder(ParentFolder(path));
  return true;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(PathFromUtf8(path), ec);
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(PathFromUtf8(path), ec);
}

bool CreateFolderTree(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The return value is ignored because it is also false when the folder already exists; the check
  // below decides.
  fs::create_directories(PathFromUtf8(path), ec);
  return FolderExists(path);
}

bool DeleteFolderTree(const std::string& path) {
  std::error_code ec;
  if (!FolderExists(path)) return false;
  // Read-only files inside must not stop the removal.
  for (auto it = fs::recursive_directory_iterator(PathFromUtf8(path), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from `ec`, which the loop tests: one entry that refuses the change must not end
    // the walk.
    std::error_code permEc;
    fs::permissions(it->path(), fs::perms::owner_write,
                    fs::perm_options::add | fs::perm_options::nofollow, permEc);
  }
  // An error during the walk is not final; only the removal and the last check count.
  ec.clear();
  fs::remove_all(PathFromUtf8(path), ec);
  return !ec && !FolderExists(path);
}

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  // A file that was not there gives false as well, although no error is set.
  return fs::remove(PathFromUtf8(path), ec) && !ec;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  // The destination goes first, so that the copy never asks whether the two
  // are one file: some standard libraries answer that by comparing file
  // numbers that Windows' C runtime reports as 0 for every file.
  if (!FileExists(from) || platform::IsSameFile(from, to)) return false;
  if (FileExists(to) && !RemoveFile(to)) return false;
  std::error_code ec;
  // With copy_options::none an existing destination is an error, which is why it had to be removed
  // first.
  fs::copy_file(PathFromUtf8(from), PathFromUtf8(to), fs::copy_options::none, ec);
  return !ec;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
  return platform::ReplaceFile(from, to);
}

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(PathFromUtf8(path), ec);
  if (ec) return -1;
  return static_cast<int64_t>(size);
}

namespace {

// Files are added while the folder is read, and subfolders wait until that is done. With x, b/y
// and z in a folder, x and z come before b/y. The iterator is gone before the recursion, so deep
// trees do not hold one open folder per level. A listing error ends that folder quietly and keeps
// what was found.
void ListInto(const fs::path& folder, const std::set<std::string>& skip,
              std::vector<std::string>* files) {
  std::error_code ec;
  std::vector<fs::path> subfolders;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code typeEc;
    // A link to a folder is not entered: a link cycle would never end.
    if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) {
      // Compares the bare folder name at each depth, so "tmp" in `skip` also leaves out "a/b/tmp".
      if (skip.count(Utf8FromPath(it->path().filename())) == 0) {
        subfolders.push_back(it->path());
      }
    } else if (it->is_regular_file(typeEc)) {
      // The type check follows links, so a link to a file is listed, while a link to a folder
      // matches neither branch.
      files->push_back(Utf8FromPath(it->path()));
    }
  }
  for (const fs::path& sub : subfolders) ListInto(sub, skip, files);
}

}  // namespace

std::vector<std::string> ListFilesRecursive(const std::string& folder,
                                            const std::set<std::string>& skip) {
  std::vector<std::string> files;
  if (FolderExists(folder)) ListInto(PathFromUtf8(NormalizeFolder(folder, false)), skip, &files);
  return files;
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(PathFromUtf8(folder), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    // Links to folders count here, unlike in ListInto: nothing is entered, so a cycle does no
    // harm.
    if (it->is_directory(typeEc)) names.push_back(Utf8FromPath(it->path().filename()));
  }
  return names;
}

void GetUtcDateTime(std::string* date, std::string* time) {
  using namespace std::chrono;
  // One clock reading serves both strings, so date and time cannot fall on different sides of
  // midnight. At 90005 seconds after the epoch, the day floor is day 1, 1970-01-02, and the
  // remaining 3605 seconds give 01:00:05.
  const auto now = floor<seconds>(system_clock::now());
  const auto today = floor<days>(now);
  const year_month_day day{today};
  const hh_mm_ss clock{now - today};
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%4d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  *date = buffer;
  std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  *time = buffer;
}

}  // namespace kvx::base
