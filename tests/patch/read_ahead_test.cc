#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "patch/patch_file.h"
#include "support/temp_dir.h"

namespace kvx::patch {
namespace {
#ifdef _WIN32

TEST(ReadAheadTest, AsksForTheBytesAheadOfTheReaderWhenItComesClose) {
  GTEST_SKIP() << "counts the pages in memory with mincore, which this system does not have";
}

#else

constexpr int64_t kMiB = int64_t{1} << 20;

// A file whose pages can be dropped from the page cache and looked up there.
class CachedFile {
 public:
  CachedFile(const std::string& path, int64_t size) : size_(size) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string chunk(static_cast<size_t>(kMiB), 'r');
    for (int64_t done = 0; fd_ >= 0 && done < size; done += kMiB) {
      if (::write(fd_, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
    }
    ::fdatasync(fd_);
    map_ = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd_, 0);
  }
  ~CachedFile() {
    if (map_ != MAP_FAILED) ::munmap(map_, static_cast<size_t>(size_));
    if (fd_ >= 0) ::close(fd_);
  }

  bool ok() const { return fd_ >= 0 && map_ != MAP_FAILED; }
  int fd() const { return fd_; }
  void Drop() { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED); }

  // Pages of [from, to) in the page cache.
  int64_t CachedPages(int64_t from, int64_t to) const {
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(static_cast<size_t>(size_ / page));
    if (::mincore(map_, static_cast<size_t>(size_), resident.data()) != 0) return -1;
    int64_t count = 0;
    for (int64_t i = from / page; i < to / page; ++i) count += resident[i] & 1;
    return count;
  }
  bool AllCached(int64_t from, int64_t to) const {
    return CachedPages(from, to) == (to - from) / ::sysconf(_SC_PAGESIZE);
  }
  // The system reads asked-for pages in the background.
  bool BecomesCached(int64_t from, int64_t to) const {
    for (int i = 0; i < 500 && !AllCached(from, to); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return AllCached(from, to);
  }

 private:
  int64_t size_;
  int fd_ = -1;
  void* map_ = MAP_FAILED;
};

TEST(ReadAheadTest, AsksForTheBytesAheadOfTheReaderWhenItComesClose) {
  kvx::test::TempDir folder;
  const int64_t size = 40 * kMiB;
  CachedFile file(folder.Join("old.bin"), size);
  ASSERT_TRUE(file.ok());
  file.Drop();
  if (file.CachedPages(0, size) != 0) GTEST_SKIP() << "this file system keeps the pages cached";

  const platform::File reader =
      platform::File::Open(folder.Join("old.bin"), platform::FileAccess::kRead);
  ASSERT_TRUE(reader.valid());
  ReadAhead ahead;
  ahead.SetFile(&reader, size);
  ahead.Reached(1 * kMiB);
  EXPECT_TRUE(file.BecomesCached(1 * kMiB, 1 * kMiB + ReadAhead::kDistance));
  EXPECT_EQ(file.CachedPages(24 * kMiB, size), 0) << "read further ahead than asked";

  // Still more than kStep ahead: nothing new is asked for.
  ahead.Reached(1 * kMiB + ReadAhead::kDistance - ReadAhead::kStep);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(file.CachedPages(24 * kMiB, size), 0);

  // A reader that jumped ahead is read ahead from where it is, up to the
  // end of the file.
  ahead.Reached(36 * kMiB);
  EXPECT_TRUE(file.BecomesCached(36 * kMiB, size));
  EXPECT_EQ(file.CachedPages(24 * kMiB, 36 * kMiB), 0);
}

#endif  // _WIN32

}  // namespace
}  // namespace kvx::patch
