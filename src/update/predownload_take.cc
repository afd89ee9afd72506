#include "update/predownload_take.h"

#include <json/value.h>

#include "base/file_util.h"
#include "base/json_util.h"
#include "patch/md5.h"
#include "update/install_file.h"

namespace kvx::update {

namespace {

std::string ResumePath(const std::string& path) { return path + ".cfg"; }

// The digest a resume file was written for, empty when unreadable.
std::string ResumeMd5(const std::string& path) {
  Json::Value root;
  if (!base::ReadJsonFile(ResumePath(path), &root) || !root.isObject()) return std::string();
  const Json::Value& md5 = root["md5"];
  return md5.isString() ? md5.asString() : std::string();
}

bool MoveOrCopy(const std::string& from, const std::string& to) {
  if (base::MoveFileOver(from, to)) return true;
  return base::CopyFileOver(from, to);
}

// Moves the source into the empty destination place. A complete source is
// taken (checked when asked); a partial one brings its resume file along.
bool MoveInto(const std::string& source, const std::string& destination, bool sourceComplete,
              const std::string& md5, bool checkMd5) {
  CreateParentFolder(destination);
  if (base::FileExists(ResumePath(destination))) base::RemoveFile(ResumePath(destination));
  if (!MoveOrCopy(source, destination)) return false;
  if (!sourceComplete) {
    MoveOrCopy(ResumePath(source), ResumePath(destination));
    return false;
  }
  if (!checkMd5) return true;
  std::string digest;
  int64_t size = 0;
  return patch::FileMatchesMd5(destination, md5, &digest, &size);
}

}  // namespace

bool TakeFromPreDownload(const std::string& preDownloadFolder, const std::string& updateFolder,
                         const std::string& name, const std::string& md5, bool checkMd5) {
  const std::string source = base::JoinPath(preDownloadFolder, name);
  const std::string destination = base::JoinPath(updateFolder, name);
  if (!base::FileExists(source)) return false;
  const bool sourceComplete = !base::FileExists(ResumePath(source));
  const bool destinationPending = base::FileExists(ResumePath(destination));

  if (!base::FileExists(destination)) {
    return MoveInto(source, destination, sourceComplete, md5, checkMd5);
  }
  if (destinationPending && ResumeMd5(destination) == md5) {
    // A partial download of the same content: a complete source wins, a
    // partial one leaves both as they are.
    if (!sourceComplete) return false;
    base::RemoveFile(destination);
    base::RemoveFile(ResumePath(destination));
    return MoveInto(source, destination, true, md5, checkMd5);
  }
  if (destinationPending) {
    // A partial download of other content is worth nothing.
    base::RemoveFile(destination);
    base::RemoveFile(ResumePath(destination));
    return MoveInto(source, destination, sourceComplete, md5, checkMd5);
  }
  // A finished file is there already: the engine checks it.
  return false;
}

}  // namespace kvx::update
