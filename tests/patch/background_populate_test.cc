/*
 * Checks that a buffer populated by a helper while its owner writes to it ends up wholly in memory
 * with no byte changed. A fresh mapping starts with no page touched, the owner fills a little over
 * half of it during the helper's lifetime, and mincore counts the resident pages afterwards.
 * Systems without mincore or the populate advice skip the test.
 */
#include "patch/background_populate.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <vector>

namespace kvx::patch {
namespace {
#ifdef _WIN32

TEST(BackgroundPopulateTest, FaultsTheBufferInWhileItsOwnerWritesAndChangesNoByte) {
  GTEST_SKIP() << "counts the pages in memory with mincore, which this system does not have";
}

#else

// Fresh anonymous memory: every page untouched and reading as zero.
class FreshMemory {
 public:
  explicit FreshMemory(size_t size) : size_(size) {
    data_ = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~FreshMemory() {
    if (data_ != MAP_FAILED) ::munmap(data_, size_);
  }
  bool ok() const { return data_ != MAP_FAILED; }
  uint8_t* bytes() const { return static_cast<uint8_t*>(data_); }

  int64_t ResidentPages() const {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // mincore fills one byte per page, a partial last page included, so size_ has to be a whole
    // number of pages.
    std::vector<unsigned char> resident(size_ / page);
    if (::mincore(data_, size_, resident.data()) != 0) return -1;
    int64_t count = 0;
    for (unsigned char flag : resident) count += flag & 1;
    return count;
  }

 private:
  size_t size_;
  void* data_ = MAP_FAILED;
};

bool SystemPopulates() {
#ifdef MADV_POPULATE_WRITE
  FreshMemory probe(static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
  // The headers may define the advice while the running kernel refuses it, so it is tried on one
  // page; madvise rounds the length of 1 up to that page.
  return probe.ok() && ::madvise(probe.bytes(), 1, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

TEST(BackgroundPopulateTest, FaultsTheBufferInWhileItsOwnerWritesAndChangesNoByte) {
  if (!SystemPopulates()) GTEST_SKIP() << "no MADV_POPULATE_WRITE on this system";
  const size_t size = BackgroundPopulate::kMinimum * 4;
  FreshMemory buffer(size);
  ASSERT_TRUE(buffer.ok());
  const size_t written = size / 2 + 12345;  // not on a page boundary
  {
    BackgroundPopulate populate(buffer.bytes(), size);
    for (size_t i = 0; i < written; ++i) buffer.bytes()[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  // Counted before the bytes are compared, since reading them would itself fault in pages the
  // helper had left.
  EXPECT_EQ(buffer.ResidentPages(), static_cast<int64_t>(size / ::sysconf(_SC_PAGESIZE)))
      << "the helper left pages to fault in later";
  size_t wrong = 0;
  for (size_t i = 0; i < written; ++i)
    wrong += buffer.bytes()[i] != static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = written; i < size; ++i) wrong += buffer.bytes()[i] != 0;
  EXPECT_EQ(wrong, 0u);
}

#endif  // _WIN32

}  // namespace
}  // namespace kvx::patch
