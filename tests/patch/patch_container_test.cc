/*
 * Tests two readers of a patch container: one inflates it whole into a PatchBuffer, the other
 * hands out the inflated bytes in pieces. A container is a 4-byte little-endian Lu (the inflated
 * length), a 4-byte Lz (the length of the compressed data) and then a zlib stream. The container
 * tests build these bytes by hand, often with one part wrong, and pass them to a helper that runs
 * both readers on the same input and compares their codes. The helper then returns the whole
 * reader's code for the test to check. The last test leaves containers aside and decodes the
 * 8-byte numbers of the patch format directly.
 */
#include "patch/patch_container.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstring>
#include <string>

#include "patch/patch_format.h"
#include "patch_test_support.h"
#include "support/temp_dir.h"

namespace kvx::patch {
namespace {

using namespace kvx::patch::testing;

// Reads the container piece by piece, appending what it inflates to *out.
int ReadInPieces(std::FILE* file, std::string* out) {
  return ReadPatchContainerInPieces(
      file, [](uint32_t) {},
      [out](const uint8_t* data, size_t size) {
        // The bytes are copied out during the call, so nothing here relies on `data` staying valid
        // after it.
        out->append(reinterpret_cast<const char*>(data), size);
        return true;
      });
}

// Reads a container from a file holding `bytes`, whole and piece by piece:
// both readers must give the same code and, on success, the same bytes.
int ReadFromFile(const test::TempDir& dir, const std::string& bytes, PatchBuffer* patch) {
  dir.Write("patch.bin", bytes);
  std::FILE* file = std::fopen(dir.Join("patch.bin").c_str(), "rb");
  EXPECT_NE(file, nullptr);
  const int rc = ReadPatchContainer(file, patch);
  std::fclose(file);
  // Opened afresh so that the second reader also starts at byte 0, with no end-of-file state left
  // by the first.
  file = std::fopen(dir.Join("patch.bin").c_str(), "rb");
  std::string pieces;
  EXPECT_EQ(ReadInPieces(file, &pieces), rc) << "the piecewise reader gives another code";
  std::fclose(file);
  // After a failure only the codes are compared; whatever pieces were handed out before it are not
  // looked at.
  if (rc == container::kOk) {
    EXPECT_EQ(pieces, std::string(reinterpret_cast<const char*>(patch->data()), patch->size));
  }
  return rc;
}

std::string Bytes(const PatchBuffer& patch) {
  // The length is passed explicitly because patch numbers contain zero bytes, which would end a C
  // string early.
  return std::string(reinterpret_cast<const char*>(patch.data()), patch.size);
}

#ifndef _WIN32
// A stream that yields `good` bytes and then fails with an I/O error, so the
// read-error codes can be told apart from the short-read codes.
struct FailingSource {
  std::string good;
  // Counts the bytes already handed out; once it reaches good.size(), further reads fail.
  size_t offset = 0;
};

// Follows the fopencookie read contract: a positive count is data, 0 would mean end of file, and
// -1 is an error. Returning 0 at the end would turn the case into a short read. With 4 good bytes
// and a request for 4, the first call delivers all 4 and the next one fails with EIO; with no good
// bytes the very first call fails.
ssize_t FailingRead(void* cookie, char* buffer, size_t size) {
  auto* source = static_cast<FailingSource*>(cookie);
  if (source->offset >= source->good.size()) {
    errno = EIO;
    return -1;
  }
  const size_t take = std::min(size, source->good.size() - source->offset);
  std::memcpy(buffer, source->good.data() + source->offset, take);
  source->offset += take;
  return static_cast<ssize_t>(take);
}

// The stream keeps the pointer to `source` as its cookie, so the source must outlive the stream.
// Callers therefore close the file before the source goes out of scope.
std::FILE* OpenFailingStream(FailingSource* source) {
  cookie_io_functions_t functions{};
  functions.read = FailingRead;
  std::FILE* file = fopencookie(source, "r", functions);
  EXPECT_NE(file, nullptr);
  // Without a buffer stdio does not fetch ahead, so the error shows up at the field whose bytes
  // run out. This has to come before the first read.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

int ReadFromFailingStream(const std::string& good, PatchBuffer* patch) {
  FailingSource source{good};
  std::FILE* file = OpenFailingStream(&source);
  const int rc = ReadPatchContainer(file, patch);
  std::fclose(file);
  // The first run has moved the offset of its source to the end, so the second reader needs a new
  // one.
  FailingSource again{good};
  file = OpenFailingStream(&again);
  std::string pieces;
  EXPECT_EQ(ReadInPieces(file, &pieces), rc) << "the piecewise reader gives another code";
  std::fclose(file);
  return rc;
}
#endif  // _WIN32

TEST(PatchContainerTest, InflatesToTheWholePatch) {
  test::TempDir dir;
  const std::string raw = RawPatch(Triple(3, 0, 0), "abc", "", 3);
  PatchBuffer patch;
  ASSERT_EQ(ReadFromFile(dir, Container(raw), &patch), container::kOk);
  EXPECT_EQ(Bytes(patch), raw);
}

// Cuts the container inside each of its fields. A cut takes precedence over bad content: "junk"
// with Lz 4 is complete and fails to inflate, while the same four bytes with Lz 8 are reported as
// short data.
TEST(PatchContainerTest, ShortAndFailedReadsHaveTheirCodes) {
  test::TempDir dir;
  const std::string stream = CompressedStream("some patch bytes");
  // 16 is the length of "some patch bytes", so Lu is right and only the cut or the altered field
  // decides the result.
  const std::string lu = LittleEndian32(16);
  const std::string lz = LittleEndian32(static_cast<uint32_t>(stream.size()));
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  } cases[] = {
      {"empty file", "", container::kLuShort},
      {"three bytes of Lu", lu.substr(0, 3), container::kLuShort},
      {"no Lz", lu, container::kLzShort},
      {"half of Lz", lu + lz.substr(0, 2), container::kLzShort},
      {"no data", lu + lz, container::kDataShort},
      {"data cut by one byte", lu + lz + stream.substr(0, stream.size() - 1),
       container::kDataShort},
      {"Lz far beyond the file", lu + LittleEndian32(0xffffffffu) + stream, container::kDataShort},
      {"not a zlib stream", lu + LittleEndian32(4) + "junk", container::kInflateFailed},
      {"not a zlib stream, and cut", lu + LittleEndian32(8) + "junk", container::kDataShort},
      {"stream that ends before Lz, and cut",
       lu + LittleEndian32(static_cast<uint32_t>(stream.size() + 10)) + stream,
       container::kDataShort},
      {"Lu beyond the ceiling, and cut", LittleEndian32(0xffffffffu) + LittleEndian32(4) + "ju",
       container::kDataShort},
      {"Lu beyond the ceiling", LittleEndian32(0xffffffffu) + LittleEndian32(4) + "junk",
       container::kInflateFailed},
  };
  for (const Case& c : cases) {
    PatchBuffer patch;
    EXPECT_EQ(ReadFromFile(dir, c.bytes, &patch), c.expected) << c.name;
    EXPECT_EQ(patch.size, 0u) << c.name;
  }
}

TEST(PatchContainerTest, ReadErrorsAreNotShortReads) {
#ifdef _WIN32
  GTEST_SKIP() << "this C library has no stream with a read error made to order (fopencookie)";
#else
  const std::string stream = CompressedStream("some patch bytes");
  const std::string lu = LittleEndian32(16);
  const std::string lz = LittleEndian32(static_cast<uint32_t>(stream.size()));
  PatchBuffer patch;
  // The good prefix ends where the next field begins: 0 bytes fail in Lu, 4 bytes fail in Lz, and
  // 4 + 4 + 3 bytes fail inside the data.
  EXPECT_EQ(ReadFromFailingStream("", &patch), container::kLuReadFailed);
  EXPECT_EQ(ReadFromFailingStream(lu, &patch), container::kLzReadFailed);
  EXPECT_EQ(ReadFromFailingStream(lu + lz + stream.substr(0, 3), &patch),
            container::kDataReadFailed);
#endif
}

TEST(PatchContainerTest, InflatedLengthMustEqualLu) {
  test::TempDir dir;
  const std::string base = RawPatch(Triple(0, 10, 0), "", "0123456789", 10);
  // Padded to exactly 3500 bytes, which gives the cases round numbers. An Lu of 2500 is exactly
  // 1000 too small, and 1751 doubled is 3502, so a reader that allowed slack of either kind would
  // accept a wrong Lu.
  const std::string raw = base + Repeat('x', 3500 - base.size());
  const uint32_t length = static_cast<uint32_t>(raw.size());
  struct Case {
    const char* name;
    std::string stream;  // what the container holds
    uint32_t lu;
    int expected;
  } cases[] = {
      {"Lu equal to the inflated length", raw, length, container::kOk},
      {"empty patch, Lu 0", "", 0, container::kOk},
      {"one byte more inflated than Lu", raw, length - 1, container::kInflateFailed},
      {"one byte less inflated than Lu", raw, length + 1, container::kInflateFailed},
      {"within Lu + 1000", raw, length - 1000, container::kInflateFailed},
      {"within 2 * Lu", raw, length / 2 + 1, container::kInflateFailed},
      {"Lu far beyond what the stream can inflate to", raw, 0xfffffff0u, container::kInflateFailed},
      {"Lu 4 GiB - 1", raw, 0xffffffffu, container::kInflateFailed},
      {"Lu 0 for a non-empty patch", raw, 0, container::kInflateFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatchBuffer patch;
    // Fatal on a mismatch, because the checks below depend on the code being the expected one.
    ASSERT_EQ(ReadFromFile(dir, ContainerWithLu(c.stream, c.lu), &patch), c.expected);
    if (c.expected == container::kOk) {
      EXPECT_EQ(Bytes(patch), c.stream);
    } else {
      EXPECT_EQ(patch.size, 0u);
      // A failed read must leave no buffer behind, not merely a size of 0.
      EXPECT_EQ(patch.data(), nullptr);
    }
  }
}

TEST(PatchContainerTest, TruncatedStreamFailsToInflate) {
  test::TempDir dir;
  const std::string stream = CompressedStream(Repeat('q', 5000));
  // The last four bytes are the Adler-32, so cutting six also removes the end of the deflate data.
  // Lz is set to the cut length, so the read itself is complete and the failure has to come from
  // inflating.
  const std::string cut = stream.substr(0, stream.size() - 6);
  PatchBuffer patch;
  EXPECT_EQ(ReadFromFile(
                dir, LittleEndian32(5000) + LittleEndian32(static_cast<uint32_t>(cut.size())) + cut,
                &patch),
            container::kInflateFailed);
}

// The zlib wrapper around the deflate data: its header and the Adler-32
// after the data are checked by both readers, whichever inflater they use.
TEST(PatchContainerTest, TheWrapperIsChecked) {
  test::TempDir dir;
  const std::string raw = RawPatch(Triple(0, 4000, 0), "", Repeat('w', 4000), 4000);
  const std::string stream = CompressedStream(raw);
  // Lu stays right and Lz follows the bytes given, so only the wrapper can make a case fail. Extra
  // bytes after the Adler-32 are counted in Lz too, and are accepted.
  const auto withStream = [&](const std::string& bytes) {
    return LittleEndian32(static_cast<uint32_t>(raw.size())) +
           LittleEndian32(static_cast<uint32_t>(bytes.size())) + bytes;
  };
  std::string wrongAdler = stream;
  wrongAdler.back() = static_cast<char>(wrongAdler.back() ^ 1);
  std::string wrongCheckBits = stream;
  // The first two bytes, read as a big-endian number, must be a multiple of 31; flipping the
  // lowest bit shifts that number by one.
  wrongCheckBits[1] = static_cast<char>(wrongCheckBits[1] ^ 1);
  std::string presetDictionary = stream;
  {  // FDICT set, and the check bits made right again
    // Keeps the two level bits, sets FDICT and clears the five check bits, which are worked out
    // next.
    const unsigned flags = (static_cast<unsigned char>(stream[1]) & 0xc0u) | 0x20u;
    // If the stream starts with 0x78 0x9c, flags is 0xa0 and 0x78a0 leaves 4 modulo 31, so check
    // is 27 and the byte becomes 0xbb. The outer modulo turns 31 into 0 when nothing needs adding.
    const unsigned check = (31 - ((static_cast<unsigned char>(stream[0]) << 8) | flags) % 31) % 31;
    presetDictionary[1] = static_cast<char>(flags | check);
  }
  std::string otherMethod = stream;
  // The low four bits of the first byte name the compression method; deflate is 8, and this says
  // 7.
  otherMethod[0] = '\x77';
  struct Case {
    const char* name;
    std::string container;
    int expected;
  } cases[] = {
      {"sound", withStream(stream), container::kOk},
      {"bytes after the Adler-32 inside Lz", withStream(stream + "tail"), container::kOk},
      {"another Adler-32", withStream(wrongAdler), container::kInflateFailed},
      {"Adler-32 cut short", withStream(stream.substr(0, stream.size() - 2)),
       container::kInflateFailed},
      {"no Adler-32", withStream(stream.substr(0, stream.size() - 4)), container::kInflateFailed},
      {"header check bits wrong", withStream(wrongCheckBits), container::kInflateFailed},
      {"preset dictionary", withStream(presetDictionary), container::kInflateFailed},
      {"method 7", withStream(otherMethod), container::kInflateFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatchBuffer patch;
    EXPECT_EQ(ReadFromFile(dir, c.container, &patch), c.expected);
  }
}

TEST(PatchContainerTest, NumbersUseLow32BitsAndTheSignBit) {
  // The temporary string lives until the end of the full expression, so the pointer into it is
  // valid during the call.
  EXPECT_EQ(ReadPatchNumber(reinterpret_cast<const uint8_t*>(RawNumber(5, 0x00).data())), 5);
  EXPECT_EQ(ReadPatchNumber(reinterpret_cast<const uint8_t*>(RawNumber(5, 0x80).data())), -5);
  // Bytes 4 to 6 are not read.
  std::string withHigh = RawNumber(7, 0x00);
  withHigh[4] = withHigh[5] = withHigh[6] = '\x7f';
  EXPECT_EQ(ReadPatchNumber(reinterpret_cast<const uint8_t*>(withHigh.data())), 7);
  // The low word is two's complement.
  EXPECT_EQ(ReadPatchNumber(reinterpret_cast<const uint8_t*>(RawNumber(0xffffffffu, 0).data())),
            -1);
  for (int64_t value :
       {int64_t{0}, int64_t{1}, int64_t{-1}, kMaxPatchMagnitude, -kMaxPatchMagnitude}) {
    // Encoding and decoding must give the value back at zero, on both sides of it and at both ends
    // of the allowed range.
    EXPECT_EQ(ReadPatchNumber(reinterpret_cast<const uint8_t*>(Number(value).data())), value);
  }
}

}  // namespace
}  // namespace kvx::patch
