#include "patch/patch_apply.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/file_util.h"
#include "patch/exit_flag.h"
#include "patch/md5.h"
#include "patch/patch_file.h"
#include "patch/sparse_patch.h"
#include "patch_test_support.h"
#include "platform/file/file.h"
#include "support/temp_dir.h"

namespace kvx::patch {
namespace {

using namespace kvx::patch::testing;
using namespace kvx::patch::streaming;

// One folder with "old", "patch" and the new file written by the applier.
class ApplyTest : public ::testing::Test {
 protected:
  void TearDown() override { SetExitRequested(false); }

  std::string OldPath() const { return dir_.Join("old"); }
  std::string NewPath() const { return dir_.Join("new"); }
  std::string PatchPath() const { return dir_.Join("patch"); }

  void Prepare(const std::string& oldBytes, const std::string& patchFile) {
    dir_.Write("old", oldBytes);
    dir_.Write("patch", patchFile);
  }

  int Streaming(int* detail, std::string* md5 = nullptr) {
    return ApplyPatchStreaming(OldPath(), NewPath(), PatchPath(), detail, md5);
  }

  // Runs the in-memory applier; *printed receives its standard output.
  int InMemory(std::string* printed, std::string* md5 = nullptr) {
    ::testing::internal::CaptureStdout();
    const int rc = ApplyPatchInMemory(OldPath(), NewPath(), PatchPath(), md5);
    *printed = ::testing::internal::GetCapturedStdout();
    return rc;
  }

  test::TempDir dir_;
};

struct FailureCase {
  const char* name;
  std::string oldBytes;
  std::string patchFile;
  int code;
  int detail;
  std::string printed;  // in-memory output; "$patch" stands for the patch path
};

std::string Expand(std::string text, const std::string& patchPath) {
  const std::string key = "$patch";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
    text.replace(at, key.size(), patchPath);
  }
  return text;
}

// The container with the stream's Adler-32 (its last byte) altered.
std::string WithLastByteFlipped(std::string container) {
  container.back() = static_cast<char>(container.back() ^ 0x01);
  return container;
}

// The container with FDICT set in the stream's zlib header (and the header
// check value made right again, so only the flag is wrong).
std::string WithDictionaryFlag(std::string container) {
  const uint8_t cmf = static_cast<uint8_t>(container[8]);
  uint8_t flg = static_cast<uint8_t>((static_cast<uint8_t>(container[9]) | 0x20) & 0xe0);
  flg = static_cast<uint8_t>(flg + (31 - ((cmf << 8) | flg) % 31) % 31);
  container[9] = static_cast<char>(flg);
  return container;
}

TEST_F(ApplyTest, CraftedPatchesFailWithTheirCodes) {
  const std::string corrupt = "Corrupt patch\nbapatch failed:\n";
  const std::string validRaw = RawPatch(Triple(0, 10, 0), "", "0123456789", 10);
  const FailureCase cases[] = {
      {"header shorter than 32 bytes", "", Container("BSDIFN40" + Number(0)), kBadHeader, 0,
       "fread($patch)\n"},
      {"other magic", "", Container("BSDIFF40" + Number(0) + Number(0) + Number(0)), kBadHeader, 0,
       "Corrupt patch\n"},
      {"sign bit on N", "", Container(Header(Number(0), Number(0), RawNumber(5, 0x80))), kBadHeader,
       0, "Corrupt patch\n"},
      {"sign bit on L_ctrl", "", Container(Header(RawNumber(24, 0x80), Number(0), Number(0))),
       kBadHeader, 0, "Corrupt patch\n"},
      {"negative low word of L_diff", "",
       Container(Header(Number(0), RawNumber(0x80000000u, 0), Number(0))), kBadHeader, 0,
       "Corrupt patch\n"},
      {"control block beyond the patch", "abc",
       Container(Header(Number(48), Number(0), Number(3)) + Triple(3, 0, 0)), kControlBlockCut, 0,
       "fseeko(patchfile, 80)\nbapatch failed:\n"},
      {"diff block beyond the patch", "abc",
       Container(Header(Number(24), Number(10), Number(3)) + Triple(3, 0, 0) + "abc"),
       kDiffBlockCut, 0, "fseeko(patchfile, 66)\nbapatch failed:\n"},
      {"control value cut off", "abc", Container(RawPatch("", "", "0123456789", 5)), kApplyFailed,
       kDetailControlCut, corrupt},
      {"negative x", "abc", Container(RawPatch(Triple(-1, 3, 0), "", "abc", 3)), kApplyFailed,
       kDetailBadCounts, corrupt},
      {"negative y", "abc", Container(RawPatch(Triple(0, -3, 0), "", "abc", 3)), kApplyFailed,
       kDetailBadCounts, corrupt},
      {"x past N", "abcde", Container(RawPatch(Triple(5, 0, 0), std::string(5, '\0'), "", 3)),
       kApplyFailed, kDetailBadCounts, corrupt},
      {"x beyond the diff block", "abc",
       Container(RawPatch(Triple(6, 0, 0), std::string(3, '\0'), "defghi", 6)), kApplyFailed,
       kDetailDiffStep, corrupt},
      {"x + y past N", "abc", Container(RawPatch(Triple(2, 3, 0), std::string(2, '\0'), "cde", 4)),
       kApplyFailed, kDetailPastEnd, corrupt},
      {"y beyond the extra block", "abc",
       Container(RawPatch(Triple(2, 5, 0), std::string(6, '\0'), "cd", 7)), kApplyFailed,
       kDetailExtraStep, corrupt},
      {"N larger than the blocks can fill", "abc",
       Container(RawPatch(Triple(3, 0, 0), std::string(3, '\0'), "", 0x7fffffff)), kApplyFailed,
       kDetailControlCut, corrupt},
      // A valid patch in a container whose Lu claims another length: forged
      // or corrupt, however well the stream inflates.
      {"Lu far beyond the inflated patch", "", ContainerWithLu(validRaw, 0xfffffff0u),
       kPatchUnreadable, container::kInflateFailed, ""},
      {"Lu one byte beyond the inflated patch", "",
       ContainerWithLu(validRaw, static_cast<uint32_t>(validRaw.size() + 1)), kPatchUnreadable,
       container::kInflateFailed, ""},
      {"stream whose checksum does not match", "", WithLastByteFlipped(Container(validRaw)),
       kPatchUnreadable, container::kInflateFailed, ""},
      {"stream that asks for a preset dictionary", "", WithDictionaryFlag(Container(validRaw)),
       kPatchUnreadable, container::kInflateFailed, ""},
      {"Lu one byte short of the inflated patch", "",
       ContainerWithLu(validRaw, static_cast<uint32_t>(validRaw.size() - 1)), kPatchUnreadable,
       container::kInflateFailed, ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.oldBytes, c.patchFile);
    int detail = 12345;
    EXPECT_EQ(Streaming(&detail), c.code);
    EXPECT_EQ(detail, c.detail);
    std::string printed;
    EXPECT_EQ(InMemory(&printed), -1);
    EXPECT_EQ(printed, Expand(c.printed, PatchPath()));
  }
}

TEST_F(ApplyTest, MissingPatchReportsTheSystemError) {
  dir_.Write("old", "abc");
  int detail = 0;
  EXPECT_EQ(Streaming(&detail), kPatchUnreadable);
  EXPECT_EQ(detail, ENOENT);
  std::string printed;
  EXPECT_EQ(InMemory(&printed), -1);
  EXPECT_EQ(printed, "");
}

TEST_F(ApplyTest, BrokenContainerReportsItsCode) {
  Prepare("abc", "\x01\x02\x03");
  int detail = 0;
  EXPECT_EQ(Streaming(&detail), kPatchUnreadable);
  EXPECT_EQ(detail, container::kLuShort);
  std::string printed;
  EXPECT_EQ(InMemory(&printed), -1);
  EXPECT_EQ(printed, "");
}

TEST_F(ApplyTest, MissingOldFile) {
  dir_.Write("patch", Container(RawPatch(Triple(0, 3, 0), "", "abc", 3)));
  int detail = 0;
  EXPECT_EQ(Streaming(&detail), kOldUnreadable);
  std::string printed;
  EXPECT_EQ(InMemory(&printed), -1);
  EXPECT_EQ(printed, "old file: " + OldPath() + "\n");
}

TEST_F(ApplyTest, NewFileThatCannotBeCreated) {
  Prepare("abc", Container(RawPatch(Triple(0, 3, 0), "", "abc", 3)));
  const std::string newPath = dir_.Join("missing/folder/new");
  int detail = 0;
  EXPECT_EQ(ApplyPatchStreaming(OldPath(), newPath, PatchPath(), &detail), kNewNotCreated);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ApplyPatchInMemory(OldPath(), newPath, PatchPath()), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "failed to write new file: " + newPath + "\n");
}

TEST_F(ApplyTest, StreamingRefusesToWriteOverItsOldFile) {
  Prepare("abc", Container(RawPatch(Triple(3, 0, 0), std::string(3, '\1'), "", 3)));
  int detail = 0;
  EXPECT_EQ(ApplyPatchStreaming(OldPath(), OldPath(), PatchPath(), &detail), kNewNotCreated);
  EXPECT_EQ(dir_.Read("old"), "abc");
}

struct SuccessCase {
  const char* name;
  std::string oldBytes;
  std::string patchFile;
  std::string expected;
};

TEST_F(ApplyTest, CraftedPatchesApply) {
  const SuccessCase cases[] = {
      {"N = 0 in a 32-byte patch", "abc", Container(Header(Number(0), Number(0), Number(0))), ""},
      {"extra bytes only", "", Container(RawPatch(Triple(0, 5, 0), "", "hello", 5)), "hello"},
      {"old file shorter than the triples assume", "\x01\x02\x03",
       Container(RawPatch(Triple(6, 0, 0), std::string(6, '\x10'), "", 6)),
       "\x11\x12\x13\x10\x10\x10"},
      {"z moving backwards", "abc",
       Container(RawPatch(Triple(3, 0, -3) + Triple(3, 0, 0), std::string(6, '\0'), "", 6)),
       "abcabc"},
      {"old position below zero", "abc",
       Container(RawPatch(Triple(0, 0, -2) + Triple(4, 0, 0), std::string(4, '\x01'), "", 4)),
       std::string("\x01\x01", 2) + "bc"},
      {"diff then extra then diff", "hello world",
       Container(RawPatch(Triple(5, 1, 1) + Triple(5, 0, 0), std::string(10, '\0'), "_", 11)),
       "hello_world"},
      {"trailing triples after N are ignored", "",
       Container(RawPatch(Triple(0, 2, 0) + Triple(-1, -1, -1), "", "ok", 2)), "ok"},
  };
  for (const SuccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.oldBytes, c.patchFile);
    dir_.Write("new", "stale content that must disappear");
    const std::string expectedMd5 = Md5OfBytes(c.expected.data(), c.expected.size());
    int detail = 99;
    std::string md5;
    EXPECT_EQ(Streaming(&detail, &md5), kOk);
    EXPECT_EQ(detail, 0);
    EXPECT_EQ(dir_.Read("new"), c.expected);
    EXPECT_EQ(md5, expectedMd5);

    dir_.Write("new", "stale content that must disappear");
    std::string printed;
    md5.clear();
    EXPECT_EQ(InMemory(&printed, &md5), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(dir_.Read("new"), c.expected);
    EXPECT_EQ(md5, expectedMd5);
  }
}

// Outputs of many MiB go through many blocks, the digest's thread and the
// early write-out: what each applier reports must be the digest of the file
// it wrote.
TEST_F(ApplyTest, ReportedDigestIsThatOfTheWrittenFile) {
  const size_t mib = size_t{1} << 20;
  static_assert(WriteBehind::kStep <= 8 * (int64_t{1} << 20));
  std::string oldBytes(20 * mib + 123, '\0');
  for (size_t i = 0; i < oldBytes.size(); ++i) oldBytes[i] = static_cast<char>(i * 31 + (i >> 12));
  std::string diff(19 * mib + 7, '\0');
  for (size_t i = 0; i < diff.size(); i += 4093) diff[i] = '\x01';
  const std::string extra(kNewBlockSize + 5, 'e');
  // Diff over the old file, extra bytes, back by 2 MiB, diff again.
  const int64_t firstDiff = static_cast<int64_t>(3 * mib + 3);
  const int64_t secondDiff = static_cast<int64_t>(diff.size()) - firstDiff;
  const int64_t newSize = firstDiff + static_cast<int64_t>(extra.size()) + secondDiff;
  Prepare(oldBytes, Container(RawPatch(
                        Triple(firstDiff, static_cast<int64_t>(extra.size()), -2 * int64_t(mib)) +
                            Triple(secondDiff, 0, 0),
                        diff, extra, newSize)));
  int detail = 0;
  std::string streamingMd5;
  ASSERT_EQ(Streaming(&detail, &streamingMd5), kOk);
  const std::string streamed = dir_.Read("new");
  ASSERT_EQ(streamed.size(), static_cast<size_t>(newSize));
  EXPECT_EQ(streamingMd5, Md5OfBytes(streamed.data(), streamed.size()));

  std::string printed, memoryMd5;
  ASSERT_EQ(InMemory(&printed, &memoryMd5), 0);
  EXPECT_EQ(dir_.Read("new"), streamed);
  EXPECT_EQ(memoryMd5, streamingMd5);
}

// The streaming applier keeps the diff block without its zero pages: pieces
// that start, end or cross a page edge, zero and non-zero pages, a short
// last page, and old bytes that start below zero and end past the file must
// give what the in-memory applier gives from the whole block.
TEST_F(ApplyTest, DiffBlockWithoutItsZeroPagesAppliesLikeTheWholeBlock) {
  const int64_t page = static_cast<int64_t>(kSparsePageSize);
  std::string oldBytes(static_cast<size_t>(3 * page + 17), '\0');
  for (size_t i = 0; i < oldBytes.size(); ++i) oldBytes[i] = static_cast<char>(i * 13 + (i >> 10));
  std::string diff(static_cast<size_t>(5 * page + 100), '\0');
  diff[static_cast<size_t>(page - 1)] = '\x01';  // last byte of page 0
  diff[static_cast<size_t>(page)] = '\x02';      // first byte of page 1
  for (int64_t i = 3 * page; i < 4 * page; ++i) diff[static_cast<size_t>(i)] = static_cast<char>(i);
  diff.back() = '\x03';  // the short last page
  const std::string extra = "0123456789ab";
  const int64_t d = static_cast<int64_t>(diff.size());
  // Into page 1; back below the file's start; on past its end.
  const std::string control = Triple(page + 10, 7, -(page + 10 + 3000)) + Triple(2 * page, 0, 0) +
                              Triple(d - (3 * page + 10), 5, 0);
  Prepare(oldBytes, Container(RawPatch(control, diff, extra, d + 12)));

  int detail = 0;
  std::string streamingMd5;
  ASSERT_EQ(Streaming(&detail, &streamingMd5), kOk) << detail;
  const std::string streamed = dir_.Read("new");
  ASSERT_EQ(streamed.size(), static_cast<size_t>(d + 12));
  // Spot checks by the format's definition: new = diff + old, then extra.
  EXPECT_EQ(streamed[static_cast<size_t>(page - 1)],
            static_cast<char>(oldBytes[static_cast<size_t>(page - 1)] + 1));
  EXPECT_EQ(streamed[static_cast<size_t>(page + 10)], '0');
  EXPECT_EQ(streamed[static_cast<size_t>(page + 17)], '\0') << "old position -3000: zero + zero";
  EXPECT_EQ(streamed[static_cast<size_t>(page + 17 + 3000)], oldBytes[0]);
  EXPECT_EQ(streamed.back(), 'b');

  std::string printed, memoryMd5;
  ASSERT_EQ(InMemory(&printed, &memoryMd5), 0);
  EXPECT_EQ(dir_.Read("new"), streamed);
  EXPECT_EQ(memoryMd5, streamingMd5);
}

// The shape of a patch of compiled code: thousands of short triples, each
// with a few extra bytes, whose old positions jump megabytes back and forth
// through the file. `*expected` receives the new file by the format's
// definition.
std::string JumpingPatch(const std::string& oldBytes, int triples, std::string* expected) {
  constexpr int64_t kDiffCount = 16;
  constexpr int64_t kExtraCount = 4;
  const auto oldSize = static_cast<int64_t>(oldBytes.size());
  std::string control, diff, extra;
  int64_t oldPosition = 0;
  uint32_t random = 12345;
  for (int i = 0; i < triples; ++i) {
    for (int64_t k = 0; k < kDiffCount; ++k) {
      const char delta = static_cast<char>(k == i % kDiffCount ? 1 + i % 7 : 0);
      diff += delta;
      *expected += static_cast<char>(oldBytes[static_cast<size_t>(oldPosition + k)] + delta);
    }
    const char literal[kExtraCount] = {'x', static_cast<char>('0' + i % 10),
                                       static_cast<char>('a' + i % 26),
                                       static_cast<char>('A' + i / 26 % 26)};
    extra.append(literal, kExtraCount);
    expected->append(literal, kExtraCount);
    random = random * 1103515245u + 12345u;
    const int64_t target = static_cast<int64_t>(random >> 4) % (oldSize - kDiffCount);
    control += Triple(kDiffCount, kExtraCount, target - (oldPosition + kDiffCount));
    oldPosition = target;
  }
  return Container(RawPatch(control, diff, extra, static_cast<int64_t>(expected->size())));
}

// Bytes this process has read through system calls so far.
int64_t BytesReadByProcess() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  long long rchar = -1;
  if (std::fscanf(io, "rchar: %lld", &rchar) != 1) rchar = -1;
  std::fclose(io);
  return static_cast<int64_t>(rchar);
}

// Old-file bytes read per jump may not depend on how far the applier reads
// ahead: the whole apply reads less than the old file and the patch.
int StreamingWithinReadBudget(const std::string& oldPath, const std::string& newPath,
                              const std::string& patchPath, int64_t budget) {
  const int64_t before = BytesReadByProcess();
  int detail = 0;
  const int rc = ApplyPatchStreaming(oldPath, newPath, patchPath, &detail);
  const int64_t read = BytesReadByProcess() - before;
  if (rc != kOk) return 10;
  if (before < 0 || read > budget) {
    std::printf("read %lld bytes, budget %lld\n", static_cast<long long>(read),
                static_cast<long long>(budget));
    return 11;
  }
  return 0;
}

class JumpingPatchTest : public ApplyTest {
 protected:
  void SetUp() override {
    old_bytes_.resize(24 << 20);
    for (size_t i = 0; i < old_bytes_.size(); ++i)
      old_bytes_[i] = static_cast<char>((i * 2654435761u) >> 13);
    Prepare(old_bytes_, JumpingPatch(old_bytes_, 3000, &expected_));
    budget_ = static_cast<int64_t>(old_bytes_.size() + dir_.Read("patch").size());
  }

  std::string old_bytes_;
  std::string expected_;
  int64_t budget_ = 0;
};

TEST_F(JumpingPatchTest, BothAppliersBuildTheNewFile) {
  int detail = 0;
  std::string streamingMd5;
  ASSERT_EQ(Streaming(&detail, &streamingMd5), kOk) << detail;
  EXPECT_TRUE(dir_.Read("new") == expected_);
  EXPECT_EQ(streamingMd5, Md5OfBytes(expected_.data(), expected_.size()));
  std::string printed;
  ASSERT_EQ(InMemory(&printed), 0) << printed;
  EXPECT_TRUE(dir_.Read("new") == expected_);
}

TEST_F(JumpingPatchTest, StreamingReadsNoMoreThanTheOldFileAndThePatch) {
  if (BytesReadByProcess() < 0) GTEST_SKIP() << "no /proc/self/io";
  EXPECT_EQ(StreamingWithinReadBudget(OldPath(), NewPath(), PatchPath(), budget_), 0);
  EXPECT_TRUE(dir_.Read("new") == expected_);
}

// A patch with one triple whose diff step spans `diff_bytes` (all zero, so
// it compresses to almost nothing): the new file is the old one, extended
// with zeros.
std::string LongDiffPatch(int64_t diffBytes) {
  return Container(RawPatch(Triple(diffBytes, 0, 0), std::string(diffBytes, '\0'), "", diffBytes));
}

TEST_F(ApplyTest, ExitRequestStopsALongStepAfterItsFirstFullChunk) {
  const int64_t size = static_cast<int64_t>(kWorkingBufferSize) + (int64_t{10} << 20);
  Prepare("old data", LongDiffPatch(size));
  SetExitRequested(true);
  int detail = 0;
  std::string md5;
  EXPECT_EQ(Streaming(&detail, &md5), kApplyFailed);
  EXPECT_EQ(detail, kDetailDiffStep);
  EXPECT_EQ(base::FileSize(NewPath()), static_cast<int64_t>(kWorkingBufferSize));
  EXPECT_EQ(md5, "") << "a cancelled apply has no digest";

  SetExitRequested(false);
  EXPECT_EQ(Streaming(&detail), kOk);
  EXPECT_EQ(base::FileSize(NewPath()), size);
}

TEST_F(ApplyTest, ExitRequestStopsALongExtraStepAfterItsFirstFullChunk) {
  const int64_t size = static_cast<int64_t>(kWorkingBufferSize) + 1;
  Prepare("", Container(RawPatch(Triple(0, size, 0), "", std::string(size, 'e'), size)));
  SetExitRequested(true);
  int detail = 0;
  EXPECT_EQ(Streaming(&detail), kApplyFailed);
  EXPECT_EQ(detail, kDetailExtraStep);
  EXPECT_EQ(base::FileSize(NewPath()), static_cast<int64_t>(kWorkingBufferSize));
}

TEST_F(ApplyTest, ExitRequestStopsBetweenTriples) {
  Prepare("abc",
          Container(RawPatch(Triple(3, 1, 0) + Triple(0, 1, 0), std::string(3, '\0'), "XY", 5)));
  SetExitRequested(true);
  int detail = 0;
  EXPECT_EQ(Streaming(&detail), kApplyFailed);
  EXPECT_EQ(detail, kDetailCancelled);
  EXPECT_EQ(dir_.Read("new"), "abcX") << "the first triple is written, the second is not";
  // The in-memory applier is not cancellable.
  std::string printed;
  EXPECT_EQ(InMemory(&printed), 0);
  EXPECT_EQ(dir_.Read("new"), "abcXY");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
// Runs `work` with the address space limited to what the process uses now
// plus `headroom`; for a child process. 1 when the limit cannot be set.
int WithAddressSpaceHeadroom(size_t headroom, const std::function<int()>& work) {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const struct rlimit bound = {limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &bound) != 0) return 1;
  return work();
}

// The working buffers are the applier's only large allocations; with the
// address space limited so that one or neither fits, the applier must
// report which one failed instead of crashing. Runs in a child process.
int ApplyWithAddressSpaceHeadroom(const std::string& oldPath, const std::string& newPath,
                                  const std::string& patchPath, size_t headroom) {
  return WithAddressSpaceHeadroom(headroom, [&] {
    int detail = 0;
    return -ApplyPatchStreaming(oldPath, newPath, patchPath, &detail);
  });
}
#endif

TEST_F(ApplyTest, WorkingBufferAllocationFailuresHaveTheirCodes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#elif defined(_WIN32)
  GTEST_SKIP() << "this system has no limit of a process's address space (RLIMIT_AS)";
#else
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Both buffers reach their full size: the first through N, the second
  // through the old file (sparse). 2 MiB of slack on each side of a limit.
  // The patch inflates to 64 MiB, all of it zero diff bytes: only the
  // working buffers need room, not the inflated length.
  const size_t mib = size_t{1} << 20;
  const size_t first = kNewBlockSize * kNewBlockCount;
  const size_t inflated = 64 * mib;
  static_assert(kOldWindowSize <= 8 * (size_t{1} << 20));
  Prepare("", LongDiffPatch(static_cast<int64_t>(inflated)));
  ASSERT_TRUE(platform::TruncateFile(OldPath(), static_cast<int64_t>(inflated)));
  EXPECT_EXIT(
      std::exit(ApplyWithAddressSpaceHeadroom(OldPath(), NewPath(), PatchPath(), first - 2 * mib)),
      ::testing::ExitedWithCode(-kNoFirstBuffer), "");
  EXPECT_EXIT(std::exit(ApplyWithAddressSpaceHeadroom(OldPath(), NewPath(), PatchPath(),
                                                      first + kOldWindowSize - 2 * mib)),
              ::testing::ExitedWithCode(-kNoSecondBuffer), "");
  EXPECT_EXIT(std::exit(ApplyWithAddressSpaceHeadroom(OldPath(), NewPath(), PatchPath(),
                                                      first + kOldWindowSize + 16 * mib)),
              ::testing::ExitedWithCode(0), "");
#endif
}

// Where the old file cannot be mapped (here: no address space left for
// it), the applier reads it through its window, and a jump still reads
// only its own bytes.
TEST_F(JumpingPatchTest, WithoutAMappingAJumpReadsOnlyItsBytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#elif defined(_WIN32)
  GTEST_SKIP() << "this system has no limit of a process's address space (RLIMIT_AS)";
#else
  if (BytesReadByProcess() < 0) GTEST_SKIP() << "no /proc/self/io";
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const size_t mib = size_t{1} << 20;
  const size_t buffers = kNewBlockSize * kNewBlockCount + kOldWindowSize + kNewBlockSize;
  ASSERT_LT(buffers + 12 * mib, old_bytes_.size()) << "the mapping must not fit";
  // The child runs in a folder of its own: it checks its output itself.
  const auto apply = [&] {
    const int rc = StreamingWithinReadBudget(OldPath(), NewPath(), PatchPath(), budget_);
    return rc != 0 ? rc : dir_.Read("new") == expected_ ? 0 : 12;
  };
  EXPECT_EXIT(std::exit(WithAddressSpaceHeadroom(buffers + 12 * mib, apply)),
              ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace kvx::patch
