// Small file and path utilities shared by every module. Paths are UTF-8.
// Nothing here throws; failures are return values.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kvx::base {

// Turns every '/' and '\\' into the platform separator. With `trailing`,
// appends a separator unless the path already ends with one; without it,
// removes all trailing separators. An empty path stays empty.
std::string NormalizeFolder(const std::string& path, bool trailing);
// NormalizeFolder(folder, true) + name; just `name` when folder is empty.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path (without trailing separator); empty when none.
std::string ParentFolder(const std::string& path);

bool ReadWholeFile(const std::string& path, std::string* content);
// Creates or truncates and writes. Prefer WriteFileAtomic for files that
// must never be seen half written.
bool WriteWholeFile(const std::string& path, const std::string& content);
// Writes a temporary file beside `path`, flushes it to disk and renames it
// over `path`: readers see the old or the new content, never a mix, even
// after a crash.
bool WriteFileAtomic(const std::string& path, const std::string& content);

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Creates every missing folder of the path. True when it exists afterwards.
bool CreateFolderTree(const std::string& path);
// Deletes the folder with everything below it (read-only files included).
bool DeleteFolderTree(const std::string& path);
bool RemoveFile(const std::string& path);
// Copies, overwriting the destination.
bool CopyFileOver(const std::string& from, const std::string& to);
// Renames, replacing the destination.
bool MoveFileOver(const std::string& from, const std::string& to);
// -1 when the file does not exist or cannot be asked.
int64_t FileSize(const std::string& path);

// Every file below `folder`, as full paths: the files of a folder in the
// order the file system lists them, then each subfolder in turn (depth
// first). Subfolders whose name is in `skip` are not entered.
std::vector<std::string> ListFilesRecursive(const std::string& folder,
                                            const std::set<std::string>& skip = {});
// Names of the direct subfolders of `folder`.
std::vector<std::string> ListSubfolders(const std::string& folder);

// Current UTC date "YYYY-MM-DD" and time "hh:mm:ss".
void GetUtcDateTime(std::string* date, std::string* time);

}  // namespace kvx::base
