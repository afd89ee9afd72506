// Files by UTF-8 path, through the system's own calls: what the engine
// does with files (open, sequential and positional reads and writes,
// flushes, read-ahead and write-out hints, atomic replacement, the same-file
// test by the system's file identity). Every file is opened in binary and
// is not inherited by child processes; sizes and offsets are 64-bit.
//
// This library sits below base and depends on nothing of the project, so
// that every module can reach files only through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kvx::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

enum class FileAccess {
  kRead,          // an existing file, for reading
  kReadWrite,     // an existing file or a new one, kept as it is; read and write
  kCreateAlways,  // a new file, or the existing one emptied; read and write
  kCreateNew,     // a new file only: fails when the path exists; read and write
  kAppend,        // an existing file or a new one; every write goes to its end
};

class File {
 public:
  // On failure the file is invalid and *error (when given) holds the
  // system's error code, which ErrorText describes.
  static File Open(const std::string& path, FileAccess access, int* error = nullptr);

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool valid() const;
  // -1 when the size cannot be taken.
  int64_t Size() const;

  // From the file's position: the count read (short only at the end), -1
  // on an error.
  int64_t Read(void* buffer, size_t size);
  // All `size` bytes at the file's position, retrying short writes.
  bool WriteAll(const void* data, size_t size);
  bool Seek(int64_t offset);

  // At `offset`: as many of `size` bytes as the file has there (short only
  // at its end), -1 on an error. Where the system has no positional call
  // the file's position moves; do not mix with the sequential calls.
  int64_t ReadAt(int64_t offset, void* buffer, size_t size) const;
  // Writes at `offset` and returns how many leading bytes were written: all
  // of them unless an error stopped it (*error, when given, then tells why).
  int64_t WriteAt(int64_t offset, const void* data, size_t size, int* error = nullptr);
  // All `size` bytes at `offset`.
  bool WriteAllAt(int64_t offset, const void* data, size_t size) {
    return WriteAt(offset, data, size) == static_cast<int64_t>(size);
  }

  bool Truncate(int64_t size);
  // The contents and the metadata on the disk.
  bool Flush();
  // The contents and what reading them back needs (the size); cheaper than
  // Flush where the system tells the two apart.
  bool FlushData();

  // Hints: errors are ignored and the data is the same without them.
  // The file will be read front to back.
  void AdviseSequential() const;
  // [offset, offset + length) will be read soon: start reading it now.
  void AdviseWillNeed(int64_t offset, int64_t length) const;
  // [offset, offset + length) was written: start writing it out now.
  void StartWriteOut(int64_t offset, int64_t length) const;

  // A second handle of the same open file (for a flush on another thread);
  // invalid when the system refuses.
  File Duplicate() const;

  // Closes now; false when the close failed (a write that failed late).
  bool Close();

  // The system's handle, for the platform layer's own use (mappings).
  intptr_t native() const { return handle_; }

 private:
  explicit File(intptr_t handle) : handle_(handle) {}

  intptr_t handle_ = kInvalid;
  static constexpr intptr_t kInvalid = -1;
};

// Renames `from` to `to`, replacing `to` when it exists, in one step: a
// reader sees the old file or the new one, never none.
bool ReplaceFile(const std::string& from, const std::string& to, int* error = nullptr);
// Makes the entries of `folder` (a rename into it) durable; a no-op where
// the system does that with the rename.
void SyncFolder(const std::string& folder);
// True when both paths name the same existing file by the system's file
// identity (device and file number), so that creating one would destroy the
// other. False when either does not exist.
bool IsSameFile(const std::string& a, const std::string& b);
// Sets the size of the file at `path`.
bool TruncateFile(const std::string& path, int64_t size);
// fopen with a UTF-8 path; `mode` as fopen's, always binary.
std::FILE* OpenStdioFile(const std::string& path, const char* mode);

// std::filesystem::path from a UTF-8 path and back; std::filesystem's own
// conversions use the system's narrow code page where that is not UTF-8.
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);
// Utf8FromPath with '/' between the names (release paths).
std::string GenericUtf8FromPath(const std::filesystem::path& path);
// The absolute, lexically normal form of `path`; the path itself when the
// working folder cannot be asked.
std::string AbsolutePath(const std::string& path);

// The text of an error code from this library.
std::string ErrorText(int error);
int CurrentProcessId();
size_t PageSize();

}  // namespace kvx::platform
