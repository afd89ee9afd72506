// What a file handle does the same on every system.
#include "platform/file/file.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace kvx::platform {

File::~File() { Close(); }

// The source is left invalid, so that only one object closes the handle.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closes the handle held so far, which would otherwise leak; a failure of this close is not
    // reported.
    Close();
    handle_ = std::exchange(other.handle_, kInvalid);
  }
  return *this;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ec);
  // The normal form is made from the text alone: ".." is removed without following symbolic links.
  return ec ? path : Utf8FromPath(absolute.lexically_normal());
}

}  // namespace kvx::platform
