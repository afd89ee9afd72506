/*
 * Implements the file operations on POSIX descriptors; the integer a File keeps is the descriptor
 * itself. Open yields a usable or an invalid File, and the other methods test valid() first, so
 * calls after a failed open never reach the kernel. Read, WriteAll and Seek work on the
 * descriptor's position, while ReadAt takes its own offset and leaves that position alone. The
 * transfer loops join short transfers and repeat calls cut off by EINTR. The free functions at the
 * end work on paths and need no File.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file/file.h"

namespace kvx::platform {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// kReadWrite keeps what an existing file holds, kCreateAlways empties it and kCreateNew fails with
// EEXIST. kAppend is write-only, so Read fails on such a file.
int OpenFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return O_RDONLY;
    case FileAccess::kReadWrite:
      return O_RDWR | O_CREAT;
    case FileAccess::kCreateAlways:
      return O_RDWR | O_CREAT | O_TRUNC;
    case FileAccess::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case FileAccess::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

}  // namespace

File File::Open(const std::string& path, FileAccess access, int* error) {
  int fd;
  do {
    // The mode counts only when the file is created, and the umask narrows it. O_CLOEXEC is set by
    // the open itself, so a child started by another thread in between cannot inherit the
    // descriptor.
    fd = ::open(path.c_str(), OpenFlags(access) | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetError(error, errno);
    return File();
  }
  return File(fd);
}

bool File::valid() const { return handle_ != kInvalid; }

int64_t File::Size() const {
  struct stat info;
  if (!valid() || ::fstat(Fd(handle_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

// A count below `size` means the end of the file: with 60 bytes left, a request for 100 gets 60,
// then 0, and returns 60. An error after some bytes still returns -1, with the position already
// moved.
int64_t File::Read(void* buffer, size_t size) {
  if (!valid()) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(Fd(handle_), bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool File::WriteAll(const void* data, size_t size) {
  if (!valid()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t wrote = ::write(Fd(handle_), bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    // Zero counts as failure, because `size` would not shrink and the loop would not end.
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

bool File::Seek(int64_t offset) {
  return valid() && ::lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
}

int64_t File::ReadAt(int64_t offset, void* buffer, size_t size) const {
  if (!valid()) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(Fd(handle_), bytes + done, size - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

// A count below `size` means failure, with the reason in `error`. Unlike ReadAt, an error keeps
// the count of the pieces already written. On success `error` is left untouched.
int64_t File::WriteAt(int64_t offset, const void* data, size_t size, int* error) {
  if (!valid()) {
    SetError(error, EBADF);
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t step = ::pwrite(Fd(handle_), bytes + written, size - written,
                                  static_cast<off_t>(offset + static_cast<int64_t>(written)));
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      // A write of zero bytes sets no errno, so a full disk is reported in its place.
      SetError(error, step < 0 ? errno : ENOSPC);
      break;
    }
    written += static_cast<size_t>(step);
  }
  return static_cast<int64_t>(written);
}

File File::Duplicate() const {
  if (!valid()) return File();
  // The copy shares the file position with the original, so a Read or Seek through one moves the
  // other. Each must be closed on its own.
  const int fd = ::fcntl(Fd(handle_), F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? File() : File(fd);
}

bool File::Truncate(int64_t size) {
  return valid() && ::ftruncate(Fd(handle_), static_cast<off_t>(size)) == 0;
}

bool File::Flush() { return valid() && ::fsync(Fd(handle_)) == 0; }

bool File::FlushData() { return valid() && ::fdatasync(Fd(handle_)) == 0; }

void File::AdviseSequential() const {
  if (valid()) ::posix_fadvise(Fd(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::AdviseWillNeed(int64_t offset, int64_t length) const {
  // posix_fadvise takes length 0 as "to the end of the file", so an empty range must not get
  // through.
  if (valid() && length > 0) {
    ::posix_fadvise(Fd(handle_), static_cast<off_t>(offset), static_cast<off_t>(length),
                    POSIX_FADV_WILLNEED);
  }
}

void File::StartWriteOut(int64_t offset, int64_t length) const {
#ifdef __linux__
  // Starts the write-out without waiting for it to finish. It promises nothing about durability;
  // that still takes Flush or FlushData.
  if (valid() && length > 0) {
    ::sync_file_range(Fd(handle_), offset, length, SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)offset;
  (void)length;
#endif
}

bool File::Close() {
  if (!valid()) return true;
  // Linux closes the descriptor even when close reports EINTR: never retry.
  const bool ok = ::close(Fd(std::exchange(handle_, kInvalid))) == 0;
  return ok;
}

bool ReplaceFile(const std::string& from, const std::string& to, int* error) {
  // The switch is atomic: whoever opens `to` gets the old file or the new one. Both paths must be
  // on one file system.
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  SetError(error, errno);
  return false;
}

void SyncFolder(const std::string& folder) {
  // Syncing the folder makes new and renamed entries in it durable. Failures are not reported.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat infoA, infoB;
  if (::stat(a.c_str(), &infoA) != 0 || ::stat(b.c_str(), &infoB) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

bool TruncateFile(const std::string& path, int64_t size) {
  return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  // "e": O_CLOEXEC, so that no child process inherits the file.
  std::string flags = mode;
  if (flags.find('b') == std::string::npos) flags += 'b';
  flags += 'e';
  return std::fopen(path.c_str(), flags.c_str());
}

std::filesystem::path PathFromUtf8(const std::string& path) { return std::filesystem::path(path); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::string GenericUtf8FromPath(const std::filesystem::path& path) { return path.generic_string(); }

std::string ErrorText(int error) { return std::strerror(error); }

int CurrentProcessId() { return static_cast<int>(::getpid()); }

size_t PageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace kvx::platform
