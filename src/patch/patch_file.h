// A stdio file opened for the patch appliers: 64-bit positions, no stdio
// buffering (every transfer the appliers make is already large), closed on
// destruction. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kvx::patch {

// Writes reach the system in pieces of this size. Measured here, the page
// cache takes 16 KiB writes several times faster than writes of 128 KiB and
// more, which it backs with freshly allocated large folios.
inline constexpr size_t kWritePiece = size_t{16} << 10;

// Has the system start writing a file out while it is still being written,
// a few MiB behind the writer. Without it, ext4 writes a replaced file's
// whole content out at the rename that puts it in place (its guard against
// empty files after a crash), on the thread that renames, after everything
// else is done. The appliers' writers wait on the output's digest and have
// the time to spare. Only a hint: the data and its durability are as without
// it, and an error of the hint is ignored.
class WriteBehind {
 public:
  // Ranges of at least this many bytes are handed to the system.
  static constexpr int64_t kStep = int64_t{8} << 20;

  void SetFd(int fd) { fd_ = fd; }
  // Call with the file position after each write.
  void Wrote(int64_t position);
  // The position jumped (a seek or a read): the next range starts there.
  void MovedTo(int64_t position) { from_ = position; }

 private:
  int fd_ = -1;
  int64_t from_ = 0;
};

// Keeps the system reading a file ahead of a reader that goes through it
// mostly front to back: whenever the reader comes within kStep of what was
// last asked for, the system is asked for the kDistance bytes after the
// reader. Without it, a reader of a file that is not in the page cache
// waits for the disk at every large read, and the disk waits while the
// reader works on what it read (hashing, patching). Only a hint: errors are
// ignored, and bytes past the end are never asked for.
class ReadAhead {
 public:
  static constexpr int64_t kDistance = int64_t{16} << 20;
  static constexpr int64_t kStep = int64_t{8} << 20;
  static constexpr int64_t kAskPiece = int64_t{128} << 10;

  void SetFile(int fd, int64_t size) {
    fd_ = fd;
    size_ = size;
  }
  // Call with the file position after each read.
  void Reached(int64_t position);

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t asked_ = 0;  // asked for up to here
};

class PatchFile {
 public:
  PatchFile() = default;
  ~PatchFile();
  PatchFile(PatchFile&& other) noexcept;
  PatchFile& operator=(PatchFile&& other) noexcept;
  PatchFile(const PatchFile&) = delete;
  PatchFile& operator=(const PatchFile&) = delete;

  // Existing file, read access. On failure the file is invalid and
  // *error_code (when given) holds the system error number.
  static PatchFile OpenForRead(const std::string& path, int* errorCode = nullptr);
  // Created or truncated, read and write access.
  static PatchFile CreateAlways(const std::string& path, int* errorCode = nullptr);

  bool valid() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }

  // -1 when the size cannot be taken.
  int64_t Size() const;
  bool Seek(int64_t offset);
  // Reads up to `size` bytes; returns the count. A short count with
  // error() false means end of file.
  size_t Read(void* buffer, size_t size);
  // Reads up to `size` bytes at `offset` without moving the position;
  // returns the count (short at the end of the file or on an error).
  size_t ReadAt(int64_t offset, void* buffer, size_t size) const;
  // True when all `size` bytes were written (in kWritePiece pieces).
  bool Write(const void* buffer, size_t size);
  bool error() const;
  // Closes now; false when the close (final flush) failed.
  bool Close();

 private:
  explicit PatchFile(std::FILE* file);
  std::FILE* file_ = nullptr;
  int64_t position_ = 0;
  WriteBehind write_behind_;
  ReadAhead read_ahead_;
};

// A read-only view of the first `size` bytes of an open file in the address
// space, for a reader that jumps around the file: every byte is one load
// away, with no system call and no copy, and the system keeps the pages in
// its cache (reclaimable, not counted against the process as anonymous
// memory is). The view stays valid after the file is closed. Invalid when
// the system refuses the mapping (or size is 0); callers then read.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  static MappedFile Map(const PatchFile& file, int64_t size);

  bool valid() const { return data_ != nullptr; }
  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  size_t size() const { return size_; }
  // Asks the system to read [offset, offset + length) into its cache now,
  // without waiting for it. Only a hint.
  void Prefetch(int64_t offset, int64_t length) const;

 private:
  void Unmap();
  void* data_ = nullptr;
  size_t size_ = 0;
};

// True when both paths name the same existing file (the same inode), so that
// creating one would destroy the other.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace kvx::patch
