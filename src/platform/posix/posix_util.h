// Helpers shared by the POSIX implementation files of the platform layer.
// Internal: nothing outside src/platform/posix includes this.
#pragma once

#include <string>

namespace kvx::platform::posix {

// Owns one file descriptor and closes it on scope exit.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A name that can be used as one file name component: non-empty, no '/',
// no NUL, not "." or "..". Lock and endpoint names come from the program,
// but a name must never be able to reach outside the runtime folder.
bool IsPlainFileName(const std::string& name);

// RuntimeFolder() + "/" + file_name; empty when there is no usable runtime
// folder or file_name is not a plain file name.
std::string RuntimeFile(const std::string& fileName);

// The value of an environment variable when it is an absolute path, else
// empty (the XDG rules say relative values are to be ignored).
std::string AbsolutePathFromEnvironment(const char* variable);

// The user's home folder: $HOME, else the password database entry. Empty
// when neither is known.
std::string HomeFolder();

// $<variable> when it is an absolute path, else <home>/<below_home>. Empty
// when neither can be formed.
std::string XdgFolder(const char* variable, const char* belowHome);

}  // namespace kvx::platform::posix
