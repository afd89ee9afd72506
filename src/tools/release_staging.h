// A release is assembled in a staging folder beside its destination and
// renamed into place only when complete: a failed run leaves no partial
// release behind, and readers never see one.
#pragma once

#include <string>

namespace kvx::tools {

class StagingFolder {
 public:
  StagingFolder() = default;
  ~StagingFolder();  // deletes the staging folder unless committed
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Fails when `destination` exists already (a release is never merged into
  // or written over another) or the staging folder cannot be created.
  bool Create(const std::string& destination, std::string* error);
  const std::string& path() const { return path_; }
  // Renames the staging folder to the destination.
  bool Commit(std::string* error);

 private:
  std::string destination_;
  std::string path_;
  bool committed_ = false;
};

}  // namespace kvx::tools
