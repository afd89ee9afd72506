// Test helpers: a temporary folder per test that also isolates every per-user
// folder (XDG config/data, runtime folder) so no test touches the real home.
#pragma once

#include <string>

namespace kvx::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Folder path without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Join(const std::string& relative) const;

  // Writes (creating parent folders) and reads whole files below path().
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

// A TempDir that additionally points XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR and KVX_RUNTIME_DIR into itself for its lifetime and
// restores the previous values afterwards.
class IsolatedEnvironment : public TempDir {
 public:
  IsolatedEnvironment();
  ~IsolatedEnvironment();

 private:
  struct Saved;
  Saved* saved_;
};

}  // namespace kvx::test
