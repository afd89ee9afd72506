#include "versionmap/version_map.h"

#include <json/value.h>

#include <cstring>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/string_util.h"

namespace kvx::versionmap {
namespace {

// Every jsoncpp access below is kind-checked first: the documents come from
// the network and jsoncpp throws on a wrong-kind access.

const Json::Value* FindMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return nullptr;
  return object.find(key, key + std::strlen(key));
}

// "md5" when it is a string; a missing or wrong-kind value gives "", so the
// file never matches a real digest and gets updated.
std::string EntryMd5(const Json::Value& entry) {
  const Json::Value* md5 = FindMember(entry, "md5");
  return md5 != nullptr && md5->isString() ? md5->asString() : std::string();
}

// Above this no JSON number is exact, and no real file is that large.
constexpr int64_t kLargestFileSize = int64_t{1} << 53;

// "size" when it is an integer (or a whole real); a missing or wrong-kind
// value (a string, a fraction) gives 0 and the file simply gets updated.
// False for a number no file can have: negative or above 2^53. A map that
// declares such a size is corrupt or forged, and the engine would have to
// plan ranges for it.
bool EntrySize(const Json::Value& entry, int64_t* out) {
  *out = 0;
  const Json::Value* size = FindMember(entry, "size");
  if (size == nullptr || !size->isNumeric()) return true;
  if (size->isInt64()) {
    *out = size->asInt64();
    return *out >= 0 && *out <= kLargestFileSize;
  }
  // Integers beyond int64, and reals that are no whole int64.
  const double value = size->asDouble();
  return value >= 0 && value <= static_cast<double>(kLargestFileSize);
}

// Reads the members of `entries` into *map; false (with *error) when one of
// them is not an object.
bool ReadEntries(const Json::Value& entries, VersionMap* map, std::string* error) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!it->isObject()) {
      *error = "version map entry \"" + it.name() + "\" is not an object";
      return false;
    }
    VersionEntry& entry = (*map)[it.name()];
    entry.md5 = EntryMd5(*it);
    if (!EntrySize(*it, &entry.size)) {
      *error = "version map entry \"" + it.name() + "\" has an impossible size";
      return false;
    }
  }
  return true;
}

bool ReadStringArray(const Json::Value& array, std::vector<std::string>* out) {
  if (!array.isArray()) return false;
  for (const Json::Value& element : array) {
    if (!element.isString()) return false;
    out->push_back(element.asString());
  }
  return true;
}

Json::Value StringArray(const std::vector<std::string>& texts) {
  Json::Value array(Json::arrayValue);
  for (const std::string& text : texts) array.append(Json::Value(text));
  return array;
}

}  // namespace

bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error) {
  map->clear();
  std::string ignored;
  if (error == nullptr) error = &ignored;
  error->clear();
  if (text.empty()) {
    *error = "empty version map";
    return false;
  }
  Json::Value root;
  if (!base::ParseJson(text, &root, error)) {
    if (error->empty()) *error = "malformed version map";
    return false;
  }
  if (!root.isObject()) {
    *error = "version map is not a JSON object";
    return false;
  }
  // A non-null "list" holds the entries (list layout); otherwise every
  // top-level member is an entry (flat layout).
  const Json::Value* list = FindMember(root, "list");
  const Json::Value& entries = (list != nullptr && !list->isNull()) ? *list : root;
  if (!entries.isObject()) {
    *error = "version map \"list\" is not an object";
    return false;
  }
  if (!ReadEntries(entries, map, error)) {
    map->clear();
    return false;
  }
  return true;
}

bool LoadVersionMapFile(const std::string& path, VersionMap* map, std::string* error) {
  map->clear();
  std::string text;
  if (!base::ReadWholeFile(path, &text)) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  return ParseVersionMap(text, map, error);
}

std::string ReadVersionField(const std::string& path, const std::string& fallback) {
  Json::Value root;
  if (!base::ReadJsonFile(path, &root)) return fallback;
  const Json::Value* version = FindMember(root, "version");
  if (version == nullptr) return fallback;
  if (version->isString()) return version->asString();
  // Flat layout: the "version" entry carries the text in its "md5".
  if (version->isObject()) return EntryMd5(*version);
  return fallback;
}

std::string VersionOf(const VersionMap& map) {
  auto it = map.find(kVersionEntryKey);
  return it == map.end() ? std::string() : it->second.md5;
}

void CompareVersionMaps(VersionMap* local, const VersionMap& remote, VersionMap* plan,
                        std::vector<std::string>* removed) {
  plan->clear();
  if (local->empty()) {
    *plan = remote;
  } else {
    for (const auto& [path, entry] : remote) {
      auto found = local->find(path);
      if (found == local->end()) {
        plan->emplace(path, entry);
        continue;
      }
      // Only digests decide; a size mismatch alone is not a reason to update.
      if (found->second.md5 != entry.md5) plan->emplace(path, entry);
      local->erase(found);
    }
    // What the release no longer has. The "version" pseudo-entry is never a
    // file, so it is never reported for deletion.
    for (const auto& [path, entry] : *local) {
      if (path != kVersionEntryKey) removed->push_back(path);
    }
  }
  plan->erase(kVersionEntryKey);
}

bool ParseReleaseVersion(const std::string& text, ReleaseVersion* out) {
  std::vector<std::string> parts;
  if (base::Split(text, '_', &parts) != 3) return false;
  ReleaseVersion version;
  if (!base::ParseInt64(parts[0], &version.a) || !base::ParseInt64(parts[1], &version.b) ||
      !base::ParseInt64(parts[2], &version.c)) {
    return false;
  }
  *out = version;
  return true;
}

// The third number ranks above the second.
int CompareRelease(const ReleaseVersion& x, const ReleaseVersion& y) {
  if (x.a != y.a) return x.a < y.a ? -1 : 1;
  if (x.c != y.c) return x.c < y.c ? -1 : 1;
  if (x.b != y.b) return x.b < y.b ? -1 : 1;
  return 0;
}

// Codes, checked in this order:
//    0  candidate empty
//   -1  local empty
//   -2  candidate is not a release version
//   -3  local is not a release version
//   -4  remote given but not a release version
//   -7  an update is pending (remote given and not equal to local) and the
//       candidate is older than remote
//   -5  an update is pending and the candidate is newer than remote
//   -6  candidate not newer than local
//    1  candidate newer than local: may be pre-downloaded
// Equality of remote and local is by version order, so "5_01_2" equals
// "5_1_2".
int CompareReleaseVersions(const std::string& candidate, const std::string& local,
                           const std::string& remote) {
  if (candidate.empty()) return 0;
  if (local.empty()) return -1;
  ReleaseVersion c, l, r;
  if (!ParseReleaseVersion(candidate, &c)) return -2;
  if (!ParseReleaseVersion(local, &l)) return -3;
  if (!remote.empty()) {
    if (!ParseReleaseVersion(remote, &r)) return -4;
    if (CompareRelease(r, l) != 0) {
      const int order = CompareRelease(c, r);
      if (order < 0) return -7;
      if (order > 0) return -5;
    }
  }
  return CompareRelease(c, l) <= 0 ? -6 : 1;
}

bool ReadApplyList(const std::string& path, ApplyList* list) {
  list->version.clear();
  list->files.clear();
  Json::Value root;
  if (!base::ReadJsonFile(path, &root)) return false;
  const Json::Value* version = FindMember(root, "version");
  const Json::Value* files = FindMember(root, "fileList");
  if (version == nullptr || !version->isString() || files == nullptr) return false;
  // A list with a foreign element is not trusted at all: the caller then
  // applies everything again, which is safe, rather than skipping files.
  if (!ReadStringArray(*files, &list->files)) {
    list->files.clear();
    return false;
  }
  list->version = version->asString();
  return true;
}

// Nothing to record is not a failure: true without writing.
bool WriteApplyList(const std::string& path, const ApplyList& list) {
  if (list.version.empty() || list.files.empty()) return true;
  Json::Value root(Json::objectValue);
  root["version"] = list.version;
  root["fileList"] = StringArray(list.files);
  return base::WriteJsonFile(path, root);
}

bool WritePathList(const std::string& path, const std::vector<std::string>& paths) {
  return base::WriteJsonFile(path, StringArray(paths));
}

bool ReadPathList(const std::string& path, std::vector<std::string>* paths) {
  paths->clear();
  Json::Value root;
  if (!base::ReadJsonFile(path, &root)) return false;
  if (!ReadStringArray(root, paths)) {
    paths->clear();
    return false;
  }
  return true;
}

bool WriteVersionMapFile(const std::string& path, const std::string& version,
                         const VersionMap& entries) {
  Json::Value list(Json::objectValue);
  for (const auto& [name, entry] : entries) {
    Json::Value item(Json::objectValue);
    item["md5"] = entry.md5;
    item["size"] = Json::Value(static_cast<Json::Int64>(entry.size));
    list[name] = std::move(item);
  }
  Json::Value root(Json::objectValue);
  root["version"] = version;
  root["list"] = std::move(list);
  return base::WriteJsonFile(path, root);
}

}  // namespace kvx::versionmap
