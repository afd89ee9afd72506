#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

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
  data_ = nullptr;
  size_ = 0;
}

namespace {

// x86-64's and arm64's (4 KiB pages) transparent huge page.
constexpr size_t kHugePageSize = size_t{2} << 20;

void* MapAnonymous(size_t size, int extraFlags) {
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
  return data == MAP_FAILED ? nullptr : data;
}

// Whole huge pages on a huge-page boundary, asked to be backed by huge
// pages: filling 600 MB of patch pages took one page fault per 4 KiB (a
// third of the inflating thread's time went to the kernel), and now takes
// one per 2 MiB where the system grants them.
void* AllocateHugePages(size_t size) {
  char* raw = static_cast<char*>(MapAnonymous(size + kHugePageSize, 0));
  if (raw == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(raw);
  const size_t head = (kHugePageSize - address % kHugePageSize) % kHugePageSize;
  char* const aligned = raw + head;
  if (head > 0) ::munmap(raw, head);
  if (head < kHugePageSize) ::munmap(aligned + size, kHugePageSize - head);
#ifdef MADV_HUGEPAGE
  ::madvise(aligned, size, MADV_HUGEPAGE);
#endif
  if (!PopulatePagesForWrite(aligned, size)) {
    // Kernels before 5.14: touch every page now, as MAP_POPULATE would.
    const size_t page = PageSize();
    for (size_t at = 0; at < size; at += page) static_cast<volatile char*>(aligned)[at] = 0;
  }
  return aligned;
}

}  // namespace

void* AllocatePages(size_t size) {
  // Aligning needs a huge page more of address space for a moment; where
  // that is not to be had, ordinary pages do.
  if (size >= kHugePageSize && size % kHugePageSize == 0) {
    if (void* data = AllocateHugePages(size)) return data;
  }
  int flags = 0;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  return MapAnonymous(size, flags);
}

void FreePages(void* pages, size_t size) {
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
