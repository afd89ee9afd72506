/*
 * Builds file views and zeroed page blocks on mmap, and the hints on madvise. A MappedFile owns
 * its mapping from Map to Unmap, and must keep address and length together because munmap needs
 * both.
 */
#include <sys/mman.h>

#include <algorithm>

#include "platform/file/memory.h"

namespace kvx::platform {

MappedFile MappedFile::Map(const File& file, int64_t size) {
  MappedFile mapped;
  if (!file.valid() || size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return mapped;
  void* data = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE,
                      static_cast<int>(file.native()), 0);
  if (data == MAP_FAILED) return mapped;
  mapped.data_ = data;
  mapped.size_ = static_cast<size_t>(size);
  return mapped;
}

void MappedFile::Prefetch(int64_t offset, int64_t length) const {
  if (data_ == nullptr || offset < 0 || length <= 0) return;
  const auto page = static_cast<int64_t>(PageSize());
  // madvise requires a page-aligned start: with 4096-byte pages, offset 5000 is rounded down to
  // 4096. The end needs no rounding.
  const int64_t begin = offset - offset % page;
  const int64_t end = std::min(offset + length, static_cast<int64_t>(size_));
  if (end <= begin) return;
  char* const from = static_cast<char*>(data_) + begin;
  const auto lengthInPages = static_cast<size_t>(end - begin);
#ifdef MADV_POPULATE_READ
  // Maps the pages as well as reading them, so the reader's jumps take no
  // page fault; kernels before 5.14 refuse it and only read ahead.
  if (::madvise(from, lengthInPages, MADV_POPULATE_READ) == 0) return;
#endif
  ::madvise(from, lengthInPages, MADV_WILLNEED);
}

void MappedFile::Unmap() {
  if (data_ != nullptr) ::munmap(data_, size_);
  // Clearing both fields makes a repeated Unmap harmless.
  data_ = nullptr;
  size_ = 0;
}

void* AllocatePages(size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  // mmap signals failure with MAP_FAILED, which is not null.
  return data == MAP_FAILED ? nullptr : data;
}

void FreePages(void* pages, size_t size) {
  // `size` must be the size that was allocated; a smaller one would leave the remaining pages
  // mapped.
  if (pages != nullptr) ::munmap(pages, size);
}

bool PopulatePagesForWrite(void* begin, size_t length) {
#ifdef MADV_POPULATE_WRITE
  return ::madvise(begin, length, MADV_POPULATE_WRITE) == 0;
#else
  (void)begin;
  (void)length;
  return false;
#endif
}

}  // namespace kvx::platform
