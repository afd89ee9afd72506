#include "patch/patch_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kvx::patch {

PatchFile::PatchFile(std::FILE* file) : file_(file) {
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
}

PatchFile::~PatchFile() { Close(); }

PatchFile::PatchFile(PatchFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

PatchFile& PatchFile::operator=(PatchFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

PatchFile PatchFile::OpenForRead(const std::string& path, int* error_code) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr && error_code != nullptr) *error_code = errno;
  return PatchFile(file);
}

PatchFile PatchFile::CreateAlways(const std::string& path, int* error_code) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb+");
  if (file == nullptr && error_code != nullptr) *error_code = errno;
  return PatchFile(file);
}

int64_t PatchFile::Size() const {
  struct stat info;
  if (file_ == nullptr || fstat(fileno(file_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool PatchFile::Seek(int64_t offset) {
  return file_ != nullptr && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

size_t PatchFile::Read(void* buffer, size_t size) {
  if (file_ == nullptr || size == 0) return 0;
  return std::fread(buffer, 1, size, file_);
}

bool PatchFile::Write(const void* buffer, size_t size) {
  if (file_ == nullptr) return size == 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (size_t done = 0; done < size;) {
    const size_t piece = std::min(kWritePiece, size - done);
    if (std::fwrite(bytes + done, 1, piece, file_) != piece) return false;
    done += piece;
  }
  return true;
}

bool PatchFile::error() const { return file_ == nullptr || std::ferror(file_) != 0; }

bool PatchFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat info_a, info_b;
  if (stat(a.c_str(), &info_a) != 0 || stat(b.c_str(), &info_b) != 0) return false;
  return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

}  // namespace kvx::patch
