/*
 * Builds a game or launcher release in a staging folder and publishes it with a final Commit. Both
 * paths first check the request and list the files, so bad input is refused before staging begins;
 * then they copy, hash and write the version map. StageFiles points each list entry at its staged
 * copy, and the later steps work from that same list. A game release adds one patch set for each
 * old build. A step that fails returns before Commit.
 */
#include "tools/release_builder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/string_util.h"
#include "platform/file/file.h"
#include "platform/platform.h"
#include "tools/release_patch_set.h"
#include "tools/release_staging.h"
#include "tools/version_map_generator.h"
#include "versionmap/version_map.h"

namespace kvx::tools {
namespace {

namespace fs = std::filesystem;

// Accepts three numbers of at most nine characters each: "1_0_2" passes, "1_0" has only two parts,
// and "1_0_1234567890" has a part that is too long. The largest part, 999999999, still fits a
// signed 32-bit integer.
bool AreUnsignedNumbers(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (base::Split(text, separator, &parts) != 3) return false;
  for (const std::string& part : parts) {
    uint64_t value = 0;
    if (part.empty() || part.size() > 9 || !base::ParseUint64(part, &value)) return false;
  }
  return true;
}

std::string VersionError(const std::string& version, const char* expected) {
  return "bad version \"" + version + "\": expected " + expected;
}

// Release paths that the release's own documents occupy, or that the
// launcher never treats as files.
bool CheckReservedPaths(const std::vector<ReleaseFile>& files,
                        const std::set<std::string>& reservedFiles,
                        const std::string& reservedFolder, std::string* error) {
  for (const ReleaseFile& file : files) {
    // The added slash limits the test to the folder's contents: with "x" reserved, "x/a" is
    // refused and "xy/a" is not. An empty reservedFolder turns this half of the test off.
    if (reservedFiles.count(file.releasePath) != 0 ||
        (!reservedFolder.empty() && base::StartsWith(file.releasePath, reservedFolder + "/"))) {
      *error = "the build contains " + file.localPath + ": the release writes \"" +
               file.releasePath + "\" itself; remove it from the build";
      return false;
    }
  }
  return true;
}

// Copies the build into the staging folder and hashes the copies, so that
// the map describes exactly the bytes that are published.
bool StageFiles(std::vector<ReleaseFile>* files, const std::string& staging, const ReleaseLog& log,
                ReleaseSummary* summary, std::string* error) {
  if (log) log("copying and hashing " + std::to_string(files->size()) + " files");
  for (ReleaseFile& file : *files) {
    const std::string target = base::JoinPath(staging, file.releasePath);
    if (!base::CreateFolderTree(base::ParentFolder(target)) ||
        !base::CopyFileOver(file.localPath, target)) {
      *error = "cannot copy " + file.localPath + " into the release";
      return false;
    }
    // From here on the entry means the staged copy, so hashing and, in a game release, the patch
    // sets read that copy and not the build folder, which may change meanwhile.
    file.localPath = target;
  }
  if (!HashReleaseFiles(files, log, error)) return false;
  summary->files = files->size();
  summary->bytes = 0;
  for (const ReleaseFile& file : *files) summary->bytes += file.size;
  return true;
}

// The flat layout: one member per file, and the release version as the md5
// of the "version" entry, which is where the launcher reads it.
bool WriteFlatVersionMap(const std::string& path, const std::string& version,
                         const std::vector<ReleaseFile>& files, std::string* error) {
  Json::Value root(Json::objectValue);
  for (const ReleaseFile& file : files) {
    root[file.releasePath]["md5"] = file.md5;
    root[file.releasePath]["size"] = static_cast<Json::Int64>(file.size);
  }
  // Written after the files, so it would replace a file's entry under the same key;
  // CheckReservedPaths has already refused such a build.
  root[versionmap::kVersionEntryKey]["md5"] = version;
  root[versionmap::kVersionEntryKey]["size"] = 0;
  if (!base::WriteJsonFile(path, root)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// A release written into a build folder would be published with the next
// release of that build.
bool IsInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  // weakly_canonical resolves links and dots and accepts a path whose end does not exist yet, as
  // may be the case for an output folder.
  const fs::path inner = fs::weakly_canonical(platform::PathFromUtf8(path), ec);
  if (ec) return false;
  const fs::path outer = fs::weakly_canonical(platform::PathFromUtf8(folder), ec);
  if (ec) return false;
  auto o = outer.begin(), i = inner.begin();
  // Compares whole components, so "/a/bc" is not inside "/a/b" although its text starts that way.
  // A folder counts as inside itself. A trailing slash on the outer path gives an empty last
  // component, where the loop stops, so "/a/b/" works like "/a/b".
  for (; o != outer.end() && !o->empty(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

bool CheckOutputOutside(const std::string& outRoot, const std::vector<std::string>& folders,
                        std::string* error) {
  for (const std::string& folder : folders) {
    if (IsInside(outRoot, folder)) {
      *error = "the output folder " + outRoot + " lies inside the build folder " + folder;
      return false;
    }
  }
  return true;
}

bool CheckGameRequest(const GameReleaseRequest& request, std::string* error) {
  if (!IsGameReleaseVersion(request.version)) {
    *error = VersionError(request.version, "A_B_C, three numbers joined by \"_\" (e.g. 1_0_2)");
    return false;
  }
  std::set<std::string> oldVersions;
  for (const OldBuild& old : request.oldBuilds) {
    if (!IsGameReleaseVersion(old.version)) {
      *error = VersionError(old.version, "A_B_C, three numbers joined by \"_\" (e.g. 1_0_1)");
      return false;
    }
    if (old.version == request.version) {
      *error = "old version " + old.version + " is the version being released";
      return false;
    }
    if (!oldVersions.insert(old.version).second) {
      *error = "old version " + old.version + " is given twice";
      return false;
    }
    if (!base::FolderExists(old.folder)) {
      *error = "old build folder not found: " + old.folder;
      return false;
    }
  }
  std::vector<std::string> folders = {request.newFolder};
  for (const OldBuild& old : request.oldBuilds) folders.push_back(old.folder);
  return CheckOutputOutside(request.outRoot, folders, error);
}

}  // namespace

bool IsGameReleaseVersion(const std::string& text) { return AreUnsignedNumbers(text, '_'); }

// One separator must serve throughout: "1.0.5" and "1_0_5" pass, while "1_0.5" splits into two
// parts either way and fails.
bool IsLauncherReleaseVersion(const std::string& text) {
  return AreUnsignedNumbers(text, '_') || AreUnsignedNumbers(text, '.');
}

uint64_t DefaultDiffMemoryBudget() {
  constexpr uint64_t kMinimum = uint64_t{1} << 30;
  // Half the physical memory, but at least 1 GiB: 16 GiB of memory gives 8 GiB, while 1 GiB, or a
  // reported size of 0, gives 1 GiB.
  return std::max(kMinimum, platform::PhysicalMemoryBytes() / 2);
}

bool BuildGameRelease(const GameReleaseRequest& request, const ReleaseLog& log,
                      ReleaseSummary* summary, std::string* error) {
  *summary = ReleaseSummary();
  if (!CheckGameRequest(request, error)) return false;
  std::vector<ReleaseFile> files;
  if (!ListReleaseFiles(request.newFolder, &files, error) ||
      !CheckReservedPaths(files, {kGameVersionMapName, versionmap::kVersionEntryKey},
                          kPatchFolderName, error)) {
    return false;
  }
  // Old builds are listed before anything is written, so that their
  // mistakes cost no time.
  std::vector<std::vector<ReleaseFile>> oldFiles(request.oldBuilds.size());
  for (size_t i = 0; i < request.oldBuilds.size(); ++i) {
    if (!ListReleaseFiles(request.oldBuilds[i].folder, &oldFiles[i], error)) return false;
  }

  StagingFolder staging;
  if (!staging.Create(request.outRoot, error)) return false;
  if (log) log("release " + request.version + " from " + request.newFolder);
  if (!StageFiles(&files, staging.path(), log, summary, error) ||
      !WriteFlatVersionMap(base::JoinPath(staging.path(), kGameVersionMapName), request.version,
                           files, error)) {
    return false;
  }
  for (size_t i = 0; i < request.oldBuilds.size(); ++i) {
    if (log) {
      log("hashing old build " + request.oldBuilds[i].version + ": " +
          std::to_string(oldFiles[i].size()) + " files");
    }
    PatchSetInput input;
    input.oldVersion = request.oldBuilds[i].version;
    // Each old list serves one patch set, so it can be moved out; the new list is copied because
    // the next round needs it again. The move must stay below the log call, which still reads the
    // old list's size.
    input.oldFiles = std::move(oldFiles[i]);
    input.newFiles = files;
    input.releaseRoot = staging.path();
    // Beside the staging folder, never inside it: a build file of the same
    // name must not be overwritten.
    input.scratchPath = staging.path() + ".verify";
    input.gameExecutable = request.gameExecutable;
    // hardware_concurrency may return 0 when the count is not known, so at least one thread is
    // asked for.
    input.threads = std::max(1u, std::thread::hardware_concurrency());
    input.memoryBudget =
        request.diffMemoryBudget != 0 ? request.diffMemoryBudget : DefaultDiffMemoryBudget();
    PatchSetSummary set;
    // Hashing has to come before WritePatchSet, so that the old files carry hashes as well; the
    // new ones got theirs in StageFiles.
    if (!HashReleaseFiles(&input.oldFiles, log, error) || !WritePatchSet(input, log, &set, error)) {
      return false;
    }
    summary->patchSets.push_back(set);
  }
  // Reached only when the map and all patch sets are written, so a failed diff leaves the release
  // uncommitted. After a failure the summary may hold partial figures; it describes a whole
  // release only when this returns true.
  return staging.Commit(error);
}

bool BuildLauncherRelease(const LauncherReleaseRequest& request, const ReleaseLog& log,
                          ReleaseSummary* summary, std::string* error) {
  *summary = ReleaseSummary();
  if (!IsLauncherReleaseVersion(request.version)) {
    *error = VersionError(request.version, "A_B_C or A.B.C, three numbers (e.g. 1.0.5)");
    return false;
  }
  if (!CheckOutputOutside(request.outRoot, {request.folder}, error)) return false;
  std::vector<ReleaseFile> files;
  // A launcher release writes no patch folder, so the folder argument is empty and just the two
  // names are reserved.
  if (!ListReleaseFiles(request.folder, &files, error) ||
      !CheckReservedPaths(files, {kLauncherVersionMapName, versionmap::kVersionEntryKey}, "",
                          error)) {
    return false;
  }
  StagingFolder staging;
  if (!staging.Create(request.outRoot, error)) return false;
  if (log) log("launcher release " + request.version + " from " + request.folder);
  // Must run before ToVersionMap below, which turns the hashed list into the map.
  if (!StageFiles(&files, staging.path(), log, summary, error)) return false;
  // The list layout, as the launcher's own generator writes it.
  const std::string mapPath = base::JoinPath(staging.path(), kLauncherVersionMapName);
  if (!versionmap::WriteVersionMapFile(mapPath, request.version, ToVersionMap(files))) {
    *error = "cannot write " + mapPath;
    return false;
  }
  return staging.Commit(error);
}

}  // namespace kvx::tools
