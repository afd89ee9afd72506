// Memory from the system's own calls: read-only views of files, blocks of
// zeroed pages, and hints that fault pages in ahead of their use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file/file.h"

namespace kvx::platform {

// A read-only view of the first `size` bytes of an open file in the address
// space: every byte one load away, with no system call and no copy, and the
// system keeps the pages in its cache (reclaimable, not counted against the
// process as anonymous memory is). The view stays valid after the file is
// closed. Invalid when the system refuses the mapping (or size is 0);
// callers then read.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  static MappedFile Map(const File& file, int64_t size);

  bool valid() const { return data_ != nullptr; }
  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  size_t size() const { return size_; }

  // Asks the system to read [offset, offset + length) into memory now,
  // without waiting for it. Only a hint.
  void Prefetch(int64_t offset, int64_t length) const;

 private:
  void Unmap();

  void* data_ = nullptr;
  size_t size_ = 0;
};

// `size` bytes of zeroed, writable pages straight from the system (never
// from the heap), faulted in at once where the system can. Null when the
// system refuses. Give them back with FreePages.
void* AllocatePages(size_t size);
void FreePages(void* pages, size_t size);

// Faults in the whole pages of [begin, end) for writing, so that a writer
// coming later takes no page faults. False when the system cannot (then
// nothing is lost: the writer takes the faults).
bool PopulatePagesForWrite(void* begin, size_t length);

}  // namespace kvx::platform
