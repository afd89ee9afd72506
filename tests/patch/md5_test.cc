/*
 * Compares the MD5 functions with fixed digests and with one another, for whole buffers, updates
 * in pieces, streams and files. The fixed digests pin the values at sizes where padding or
 * buffering changes; random cuts of a longer input must then agree with hashing it in one call.
 * Tests on a bare context keep the order Md5Init, Md5Update, Md5Final, and one goes on to use the
 * context after that. The failure tests expect false and an empty digest for input that is
 * missing, unreadable or stopped, never the digest of zero bytes.
 */
#include "patch/md5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvx::patch {
namespace {

// A pattern that differs from block to block, so a skipped or repeated block
// changes the digest.
std::string Pattern(size_t size) {
  // The shift adds one every 512 bytes, because i * 131 alone repeats every 256: byte 0 is 0 and
  // byte 512 is 1, although 131 * 512 is a multiple of 256. The digests in kSizes belong to this
  // exact formula, so a change here invalidates them all.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xff);
  return bytes;
}

// Hashes the bytes in updates of random length. The generator is the caller's and moves on with
// each call, so successive calls cut their input differently.
std::string DigestInPieces(const std::string& bytes, std::mt19937* random, size_t maxPiece) {
  std::uniform_int_distribution<size_t> piece(0, maxPiece);
  Md5Context context;
  Md5Init(&context);
  size_t offset = 0;
  while (offset < bytes.size()) {
    // The range includes 0, so empty updates occur too and must leave the digest alone. maxPiece
    // has to be at least 1, or the loop would never advance; the minimum keeps the last piece
    // within the input.
    const size_t length = std::min(piece(*random), bytes.size() - offset);
    Md5Update(&context, bytes.data() + offset, length);
    offset += length;
  }
  return Md5ToHex(Md5Final(&context));
}

struct Vector {
  const char* input;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Each input goes through memory, a stream and a file, and all three must give the published
// digest. The count starts at -1, which no input can produce, so a call that leaves it unset fails
// even for the empty input.
TEST(Md5Test, Rfc1321SuiteThroughEveryEntryPoint) {
  test::TempDir dir;
  for (const Vector& v : kRfc1321Suite) {
    const std::string input = v.input;
    SCOPED_TRACE("input \"" + input + "\"");
    EXPECT_EQ(Md5OfBytes(input.data(), input.size()), v.digest);

    std::istringstream stream(input);
    std::string digest;
    int64_t count = -1;
    EXPECT_TRUE(ComputeMd5(stream, &digest, &count));
    EXPECT_EQ(digest, v.digest);
    EXPECT_EQ(count, static_cast<int64_t>(input.size()));

    dir.Write("vector", input);
    count = -1;
    EXPECT_TRUE(ComputeFileMd5(dir.Join("vector"), &digest, &count));
    EXPECT_EQ(digest, v.digest);
    EXPECT_EQ(count, static_cast<int64_t>(input.size()));
  }
}

struct SizedDigest {
  size_t size;
  const char* digest;  // of Pattern(size)
};

// Sizes around the 56-byte padding limit, the 64-byte block, the classic
// 1024-byte read piece and the 1 MiB read buffer.
const SizedDigest kSizes[] = {
    {1, "93b885adfe0da089cdf634904fd59f71"},
    {55, "94547360afd92a27850d16e32d14c445"},
    {56, "d8b26c30e907ae405b581a02e8a976e1"},
    {57, "1f4f895665598d0b5d19cb3bffa6f1f0"},
    {63, "95ed95025fc61e86816e873b2a15614b"},
    {64, "543faeacda37eef7bf1d36b5b1e602c3"},
    {65, "30b3b7bb110de0c3f8f5054f841bf029"},
    {119, "a1fc4519133b6959881028777aaff6de"},
    {120, "623f79487b76e08ebe9095aaf747d779"},
    {127, "c17771ed490867989958ca0bab39738c"},
    {128, "ec498bf48924f6c49584d5d0f61d8479"},
    {1023, "254b7bb067dc98fb7c50565b8092a460"},
    {1024, "69d3d95e4daf83f9852aa911489ea189"},
    {1025, "9fd56ffd4146f5ade65e54e035a911da"},
    {(1 << 20) - 1, "66408dbff60d9d6b30d827b0c164a359"},
    {1 << 20, "7c6eb1ea517fba622ddc6f6e6432d6cf"},
    {(1 << 20) + 1, "d8bf7c0d149dc03bba631b7040da9843"},
};

TEST(Md5Test, FilesAndStreamsAroundBlockAndBufferBoundaries) {
  test::TempDir dir;
  for (const SizedDigest& s : kSizes) {
    SCOPED_TRACE("size " + std::to_string(s.size));
    const std::string bytes = Pattern(s.size);
    dir.Write("file", bytes);

    std::string digest;
    int64_t count = -1;
    EXPECT_TRUE(ComputeFileMd5(dir.Join("file"), &digest, &count));
    EXPECT_EQ(digest, s.digest);
    EXPECT_EQ(count, static_cast<int64_t>(s.size));

    // Binary mode keeps a system that translates line ends from altering the pattern, which
    // contains every byte value once it is 256 bytes long.
    std::ifstream stream(dir.Join("file"), std::ios::binary);
    count = -1;
    EXPECT_TRUE(ComputeMd5(stream, &digest, &count));
    EXPECT_EQ(digest, s.digest);
    EXPECT_EQ(count, static_cast<int64_t>(s.size));
  }
}

// An empty input that can be read is a success with a count of 0. That sets it apart from a
// missing or unreadable one, which gives no digest.
TEST(Md5Test, EmptyFile) {
  test::TempDir dir;
  dir.Write("empty", "");
  std::string digest;
  int64_t count = -1;
  EXPECT_TRUE(ComputeFileMd5(dir.Join("empty"), &digest, &count));
  EXPECT_EQ(digest, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(count, 0);

  std::ifstream stream(dir.Join("empty"), std::ios::binary);
  count = -1;
  EXPECT_TRUE(ComputeMd5(stream, &digest, &count));
  EXPECT_EQ(digest, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(count, 0);
}

TEST(Md5Test, DigestDoesNotDependOnHowTheInputIsCut) {
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
  const std::string whole = Md5OfBytes(bytes.data(), bytes.size());
  // A fixed seed makes the same cuts on every run, so a failure can be repeated.
  std::mt19937 random(20240601);
  // Small pieces hit every offset within the 64-byte block; large ones mix
  // buffered tails with whole blocks taken straight from the input.
  for (size_t maxPiece : {1u, 3u, 63u, 64u, 65u, 200u, 4096u, 100000u}) {
    SCOPED_TRACE("pieces up to " + std::to_string(maxPiece));
    // Tiny pieces get a shorter input to bound the number of updates: with pieces of 0 or 1 byte,
    // 70000 bytes take about 140000 calls, while the full 3 MiB would take over six million.
    const std::string sample = maxPiece < 64 ? bytes.substr(0, 70000) : bytes;
    EXPECT_EQ(DigestInPieces(sample, &random, maxPiece), Md5OfBytes(sample.data(), sample.size()));
  }
  EXPECT_EQ(DigestInPieces(bytes, &random, 1 << 20), whole);
}

// The bit count passes 2^32 after 512 MiB; its high word must carry.
TEST(Md5Test, BitCountCarriesPast512MiB) {
  const std::vector<uint8_t> zeros(1 << 20, 0);
  Md5Context context;
  Md5Init(&context);
  // 512 updates of 2^20 bytes are 2^29 bytes, or exactly 2^32 bits, so the low word of the count
  // is back at 0 and the high word is 1. The single byte that follows makes the low word 8;
  // without the carry, the padding would record a message of 8 bits.
  for (int i = 0; i < 512; ++i) Md5Update(&context, zeros.data(), zeros.size());
  const uint8_t one = 1;
  Md5Update(&context, &one, 1);
  EXPECT_EQ(Md5ToHex(Md5Final(&context)), "9932b6f331cd5232c4b73f8ffba768b2");
}

TEST(Md5Test, FinalIsStableAndLaterUpdatesAreIgnored) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, "abc", 3);
  const std::string first = Md5ToHex(Md5Final(&context));
  // The context is already finished, so these bytes must not count: the second Md5Final has to
  // return the digest of "abc" again, without padding it a second time.
  Md5Update(&context, "more", 4);
  EXPECT_EQ(Md5ToHex(Md5Final(&context)), first);
  EXPECT_EQ(first, "900150983cd24fb0d6963f7d28e17f72");
}

// The comparison is by exact text, and hexadecimal digests are produced in lower case, so an
// expected digest has to be given in lower case to match. The digest and count are filled in
// whether or not it matches.
TEST(Md5Test, FileMatchesMd5ComparesExactly) {
  test::TempDir dir;
  dir.Write("abc", "abc");
  std::string digest;
  int64_t count = -1;
  EXPECT_TRUE(FileMatchesMd5(dir.Join("abc"), "900150983cd24fb0d6963f7d28e17f72", &digest, &count));
  EXPECT_EQ(count, 3);

  // Same digest in upper case: not a match, but the digest is still reported.
  EXPECT_FALSE(
      FileMatchesMd5(dir.Join("abc"), "900150983CD24FB0D6963F7D28E17F72", &digest, &count));
  EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(count, 3);

  EXPECT_FALSE(FileMatchesMd5(dir.Join("abc"), "", &digest, &count));
}

TEST(Md5Test, MissingFileGivesNoDigest) {
  test::TempDir dir;
  std::string digest = "stale";
  int64_t count = 99;
  // The expected digest is that of the empty message, so treating a missing file as empty would
  // wrongly report a match. The stale values set before the call show that both results are reset
  // on failure.
  EXPECT_FALSE(
      FileMatchesMd5(dir.Join("missing"), "d41d8cd98f00b204e9800998ecf8427e", &digest, &count));
  EXPECT_EQ(digest, "");
  EXPECT_EQ(count, 0);

  digest = "stale";
  count = 99;
  EXPECT_FALSE(ComputeFileMd5(dir.Join("missing"), &digest, &count));
  EXPECT_EQ(digest, "");
  EXPECT_EQ(count, 0);

  // A stream that failed to open is not the empty message.
  std::ifstream stream(dir.Join("missing"), std::ios::binary);
  digest = "stale";
  EXPECT_FALSE(ComputeMd5(stream, &digest, &count));
  EXPECT_EQ(digest, "");
}

// A stop request ends the hash without a digest; without one the stoppable
// form gives the same digest as the plain one.
TEST(Md5Test, StoppedHashGivesNoDigest) {
  test::TempDir dir;
  // 3 MiB is several times the 1 MiB read buffer, so the hash needs more than one read.
  dir.Write("file", std::string(3 << 20, 'k'));
  std::string expected;
  int64_t expectedCount = 0;
  ASSERT_TRUE(ComputeFileMd5(dir.Join("file"), &expected, &expectedCount));

  std::atomic<bool> stop{false};
  std::string digest;
  int64_t count = 0;
  EXPECT_TRUE(ComputeFileMd5Until(dir.Join("file"), stop, &digest, &count));
  EXPECT_EQ(digest, expected);
  EXPECT_EQ(count, expectedCount);

  // The flag is raised before the call, so the outcome does not depend on timing. The digest still
  // holds the value of the run before, which the stopped call must clear.
  stop = true;
  EXPECT_FALSE(ComputeFileMd5Until(dir.Join("file"), stop, &digest, &count));
  EXPECT_EQ(digest, "");
}

// A folder opens but cannot be read: a read error, not the digest of an
// empty file.
TEST(Md5Test, ReadErrorIsNotReportedAsDigest) {
  test::TempDir dir;
  // Writing a file inside it is what creates the folder.
  dir.Write("folder/inside", "x");
  std::string digest;
  int64_t count = -1;
  EXPECT_FALSE(ComputeFileMd5(dir.Join("folder"), &digest, &count));
  EXPECT_EQ(digest, "");
  EXPECT_FALSE(
      FileMatchesMd5(dir.Join("folder"), "d41d8cd98f00b204e9800998ecf8427e", &digest, &count));

  std::ifstream stream(dir.Join("folder"), std::ios::binary);
  // Standard libraries differ on whether a folder can be opened as a stream. Only where the open
  // succeeds is there a read error left to check.
  if (stream.is_open()) {
    EXPECT_FALSE(ComputeMd5(stream, &digest, &count));
    EXPECT_EQ(digest, "");
  }
}

}  // namespace
}  // namespace kvx::patch
