// A file opened for the patch appliers: 64-bit positions, no buffering
// (every transfer the appliers make is already large), closed on
// destruction, read ahead of its reader and written out behind its writer.
// Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/file/file.h"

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

  void SetFile(const platform::File* file) { file_ = file; }
  // The file moved to `file` (a move of its owner).
  void Rebind(const platform::File* file) {
    if (file_ != nullptr) file_ = file;
  }
  // Call with the file position after each write.
  void Wrote(int64_t position);
  // The position jumped (a seek or a read): the next range starts there.
  void MovedTo(int64_t position) { from_ = position; }

 private:
  const platform::File* file_ = nullptr;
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

  void SetFile(const platform::File* file, int64_t size) {
    file_ = file;
    size_ = size;
  }
  void Rebind(const platform::File* file) {
    if (file_ != nullptr) file_ = file;
  }
  // Call with the file position after each read.
  void Reached(int64_t position);

 private:
  const platform::File* file_ = nullptr;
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
  // *error_code (when given) holds the system's error code
  // (platform::ErrorText describes it).
  static PatchFile OpenForRead(const std::string& path, int* errorCode = nullptr);
  // Created or truncated, read and write access.
  static PatchFile CreateAlways(const std::string& path, int* errorCode = nullptr);

  bool valid() const { return file_.valid(); }
  const platform::File& file() const { return file_; }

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
  // Whether a read or a write failed (not the end of the file).
  bool error() const { return !valid() || failed_; }
  // Closes now; false when the close (final flush) failed.
  bool Close();

 private:
  explicit PatchFile(platform::File file);

  platform::File file_;
  int64_t position_ = 0;
  bool failed_ = false;
  WriteBehind write_behind_;
  ReadAhead read_ahead_;
};

// A patch file read through stdio (the container reader's input), opened
// by UTF-8 path, unbuffered: the reader's chunks are large already.
struct StdioClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioClose>;
// Null on failure, with *error_code (when given) the C library's errno.
StdioFile OpenPatchStream(const std::string& path, int* errorCode = nullptr);

}  // namespace kvx::patch
