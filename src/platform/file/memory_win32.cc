#include <windows.h>

#include <algorithm>

#include "platform/file/memory.h"

namespace kvx::platform {

MappedFile MappedFile::Map(const File& file, int64_t size) {
  MappedFile mapped;
  if (!file.valid() || size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return mapped;
  const auto bytes = static_cast<uint64_t>(size);
  const HANDLE mapping = ::CreateFileMappingW(reinterpret_cast<HANDLE>(file.native()), nullptr,
                                              PAGE_READONLY, static_cast<DWORD>(bytes >> 32),
                                              static_cast<DWORD>(bytes & 0xffffffffu), nullptr);
  if (mapping == nullptr) return mapped;
  void* data = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  // The view keeps the mapping object alive.
  ::CloseHandle(mapping);
  if (data == nullptr) return mapped;
  mapped.data_ = data;
  mapped.size_ = static_cast<size_t>(size);
  return mapped;
}

void MappedFile::Prefetch(int64_t offset, int64_t length) const {
  if (data_ == nullptr || offset < 0 || length <= 0) return;
  const int64_t end = std::min(offset + length, static_cast<int64_t>(size_));
  if (end <= offset) return;
  WIN32_MEMORY_RANGE_ENTRY range;
  range.VirtualAddress = static_cast<char*>(data_) + offset;
  range.NumberOfBytes = static_cast<SIZE_T>(end - offset);
  ::PrefetchVirtualMemory(::GetCurrentProcess(), 1, &range, 0);
}

void MappedFile::Unmap() {
  if (data_ != nullptr) ::UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

void* AllocatePages(size_t size) {
  // Committed pages read as zero; Windows faults them in on first touch.
  return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, size_t) {
  if (pages != nullptr) ::VirtualFree(pages, 0, MEM_RELEASE);
}

// Windows has no way to fault in pages for writing ahead of the writer.
bool PopulatePagesForWrite(void*, size_t) { return false; }

}  // namespace kvx::platform
