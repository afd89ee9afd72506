// Version maps, patch lists, apply lists and path lists: the documents every
// update decision rests on, and the release version order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvx::versionmap {

struct VersionEntry {
  std::string md5;   // 32 lower-case hex characters; the version text for "version"
  int64_t size = 0;  // bytes
};

// Release path -> entry, ordered byte-wise. May hold the pseudo-entry
// "version".
using VersionMap = std::map<std::string, VersionEntry>;

inline constexpr const char* kVersionEntryKey = "version";

// Reads both layouts (flat, or "version" + "list"). Clears *map first. False
// on empty text or malformed JSON, with the parser's message in *error.
bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error);
// Clears *map, reads the file, parses it. False when unreadable or malformed.
bool LoadVersionMapFile(const std::string& path, VersionMap* map, std::string* error);
// The "version" member of a version map file (a string, or the "md5" of an
// entry object); `fallback` when missing, unreadable or absent.
std::string ReadVersionField(const std::string& path, const std::string& fallback);
// md5 of the map's "version" entry, or empty.
std::string VersionOf(const VersionMap& map);

// The update plan: remote entries that local lacks or whose md5 differs.
// Matched local entries are removed from *local; what is left there is
// appended to *removed (release no longer has it). "version" is never planned.
void CompareVersionMaps(VersionMap* local, const VersionMap& remote, VersionMap* plan,
                        std::vector<std::string>* removed);

// A release version: "A_B_C", three signed decimal integers, ordered by A,
// then C, then B.
struct ReleaseVersion {
  int64_t a = 0, b = 0, c = 0;
};
bool ParseReleaseVersion(const std::string& text, ReleaseVersion* out);
// <0, 0, >0 in the A, C, B order.
int CompareRelease(const ReleaseVersion& x, const ReleaseVersion& y);
// May `candidate` be pre-downloaded? 1 yes; 0, -1 ... -7 as documented in
// version_map.cc.
int CompareReleaseVersions(const std::string& candidate, const std::string& local,
                           const std::string& remote);

// "apply_list.txt": files already moved into the game folder for `version`.
struct ApplyList {
  std::string version;
  std::vector<std::string> files;
};
bool ReadApplyList(const std::string& path, ApplyList* list);
// Writes atomically; writes nothing (and returns true) when the version or
// the list is empty.
bool WriteApplyList(const std::string& path, const ApplyList& list);
// A JSON array of strings, tab-indented, written atomically.
bool WritePathList(const std::string& path, const std::vector<std::string>& paths);
// Reads such an array; false when missing, unreadable or not an array.
bool ReadPathList(const std::string& path, std::vector<std::string>* paths);

// Writes a map in the list layout ("version" + "list"), tab-indented, keys
// sorted, atomically.
bool WriteVersionMapFile(const std::string& path, const std::string& version,
                         const VersionMap& entries);

}  // namespace kvx::versionmap
