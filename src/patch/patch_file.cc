#include "patch/patch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kvx::patch {

void WriteBehind::Wrote(int64_t position) {
  if (position < from_) from_ = position;
  if (fd_ < 0 || position - from_ < kStep) return;
#ifdef __linux__
  ::sync_file_range(fd_, from_, position - from_, SYNC_FILE_RANGE_WRITE);
#endif
  from_ = position;
}

void ReadAhead::Reached(int64_t position) {
  if (fd_ < 0 || position + kDistance - kStep <= asked_) return;
  const int64_t from = std::max(position, asked_);
  const int64_t to = std::min(position + kDistance, size_);
  if (to <= from) return;
  // Linux reads no more per request than the device's read-ahead or largest
  // transfer (128 KiB on some disks): larger ranges are asked for in pieces.
  for (int64_t offset = from; offset < to; offset += kAskPiece) {
    ::posix_fadvise(fd_, static_cast<off_t>(offset),
                    static_cast<off_t>(std::min(kAskPiece, to - offset)), POSIX_FADV_WILLNEED);
  }
  asked_ = to;
}

PatchFile::PatchFile(std::FILE* file) : file_(file) {
  if (file_ == nullptr) return;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  write_behind_.SetFd(fileno(file_));
}

PatchFile::~PatchFile() { Close(); }

PatchFile::PatchFile(PatchFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      position_(other.position_),
      write_behind_(other.write_behind_),
      read_ahead_(other.read_ahead_) {}

PatchFile& PatchFile::operator=(PatchFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
    position_ = other.position_;
    write_behind_ = other.write_behind_;
    read_ahead_ = other.read_ahead_;
  }
  return *this;
}

PatchFile PatchFile::OpenForRead(const std::string& path, int* errorCode) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr && errorCode != nullptr) *errorCode = errno;
  PatchFile opened(file);
  if (file != nullptr) opened.read_ahead_.SetFile(fileno(file), opened.Size());
  return opened;
}

PatchFile PatchFile::CreateAlways(const std::string& path, int* errorCode) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb+");
  if (file == nullptr && errorCode != nullptr) *errorCode = errno;
  return PatchFile(file);
}

int64_t PatchFile::Size() const {
  struct stat info;
  if (file_ == nullptr || fstat(fileno(file_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool PatchFile::Seek(int64_t offset) {
  if (file_ == nullptr || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  position_ = offset;
  write_behind_.MovedTo(position_);
  return true;
}

size_t PatchFile::Read(void* buffer, size_t size) {
  if (file_ == nullptr || size == 0) return 0;
  const size_t got = std::fread(buffer, 1, size, file_);
  position_ += static_cast<int64_t>(got);
  write_behind_.MovedTo(position_);
  read_ahead_.Reached(position_);
  return got;
}

size_t PatchFile::ReadAt(int64_t offset, void* buffer, size_t size) const {
  if (file_ == nullptr) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fileno(file_), bytes + done, size - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool PatchFile::Write(const void* buffer, size_t size) {
  if (file_ == nullptr) return size == 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (size_t done = 0; done < size;) {
    const size_t piece = std::min(kWritePiece, size - done);
    const size_t took = std::fwrite(bytes + done, 1, piece, file_);
    position_ += static_cast<int64_t>(took);
    if (took != piece) return false;
    done += piece;
  }
  write_behind_.Wrote(position_);
  return true;
}

bool PatchFile::error() const { return file_ == nullptr || std::ferror(file_) != 0; }

bool PatchFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

MappedFile::~MappedFile() { Unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile MappedFile::Map(const PatchFile& file, int64_t size) {
  MappedFile mapped;
  if (!file.valid() || size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return mapped;
  void* data =
      ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fileno(file.get()), 0);
  if (data == MAP_FAILED) return mapped;
  mapped.data_ = data;
  mapped.size_ = static_cast<size_t>(size);
  return mapped;
}

void MappedFile::Prefetch(int64_t offset, int64_t length) const {
  if (data_ == nullptr || offset < 0 || length <= 0) return;
  const auto page = static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
  const int64_t begin = offset - offset % page;
  const int64_t end = std::min(offset + length, static_cast<int64_t>(size_));
  if (end <= begin) return;
  char* const from = static_cast<char*>(data_) + begin;
  const auto lengthInPages = static_cast<size_t>(end - begin);
#ifdef MADV_POPULATE_READ
  // Maps the pages as well as reading them, so the applier's jumps take no
  // page fault; kernels before 5.14 refuse it and only read ahead.
  if (::madvise(from, lengthInPages, MADV_POPULATE_READ) == 0) return;
#endif
  ::madvise(from, lengthInPages, MADV_WILLNEED);
}

void MappedFile::Unmap() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat infoA, infoB;
  if (stat(a.c_str(), &infoA) != 0 || stat(b.c_str(), &infoB) != 0) return false;
  return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

}  // namespace kvx::patch
