/*
 * Turns bytes in memory, an input stream or a file into an MD5 digest, and compares a file's
 * digest with an expected text. A context must pass through Md5Init, then Md5Update for pieces of
 * whatever length, then Md5Final. Md5Update passes whole 64-byte blocks to ProcessBlocks and keeps
 * the remainder in the context, whose bit count also tells how full that buffer is. The stream and
 * file readers feed one reused buffer through this sequence and give out a digest only after a
 * complete read.
 */
#include "patch/md5.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>

#include "patch/patch_file.h"

namespace kvx::patch {
namespace {

// Reads are this large at most; the buffer is reused for the whole input,
// so memory use does not depend on the file size.
constexpr size_t kReadPiece = 1 << 20;

// MD5 reads its message words low byte first, so the bytes 01 02 03 04 must give 0x04030201 on
// either kind of host.
inline uint32_t LoadLittleEndian32(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));  // one plain load, alignment-free
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// Used for the bit length and for the digest itself, which MD5 also defines low byte first.
inline void StoreLittleEndian32(uint32_t word, uint8_t* p) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  std::memcpy(p, &word, sizeof(word));
}

// The round functions of RFC 1321 in forms with a shorter dependency chain:
// F without the NOT, G split into two additions (below), H and I as given.
#define KVX_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define KVX_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define KVX_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Expands to two statements and uses its arguments more than once, so it needs plain variables and
// must not be the body of an if without braces. The sums wrap modulo 2^32, as MD5 requires.
#define KVX_MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);       \
  (a) = std::rotl((a), (s)) + (b)

// G(b,c,d) = (b & d) | (c & ~d); the two halves never overlap, so they can be
// added separately, which lets both be computed in parallel with the sum.
#define KVX_MD5_STEP_G(a, b, c, d, x, t, s)      \
  (a) += ((c) & ~(d)) + (x) + (t) + ((b) & (d)); \
  (a) = std::rotl((a), (s)) + (b)

// Runs `blocks` consecutive 64-byte blocks through the compression function,
// keeping the chaining words in registers between blocks.
void ProcessBlocks(uint32_t state[4], const uint8_t* data, size_t blocks) {
  // With zero blocks the state is stored back unchanged; Md5Update relies on this when less than a
  // block is left.
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian32(data + 4 * i);
    // Kept for the additions after the last round.
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    // Each step changes the variable named first. Rotating the names (a, d, c, b) takes the place
    // of moving values between variables, and after four steps the roles are back where they
    // began. This round takes the words in order.
    KVX_MD5_STEP(KVX_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    KVX_MD5_STEP(KVX_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    KVX_MD5_STEP(KVX_MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    KVX_MD5_STEP(KVX_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    KVX_MD5_STEP(KVX_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    KVX_MD5_STEP(KVX_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    KVX_MD5_STEP(KVX_MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    KVX_MD5_STEP(KVX_MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    KVX_MD5_STEP(KVX_MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    KVX_MD5_STEP(KVX_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    KVX_MD5_STEP(KVX_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    KVX_MD5_STEP(KVX_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    KVX_MD5_STEP(KVX_MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    KVX_MD5_STEP(KVX_MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    KVX_MD5_STEP(KVX_MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    KVX_MD5_STEP(KVX_MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // The word index now advances by 5 modulo 16 from 1: 1, 6, 11, 0 and so on.
    KVX_MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
    KVX_MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
    KVX_MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
    KVX_MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    KVX_MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
    KVX_MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
    KVX_MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
    KVX_MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    KVX_MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
    KVX_MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
    KVX_MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
    KVX_MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
    KVX_MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
    KVX_MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
    KVX_MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
    KVX_MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Here the index advances by 3 modulo 16, starting at 5: 5, 8, 11, 14, 1.
    KVX_MD5_STEP(KVX_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    KVX_MD5_STEP(KVX_MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    KVX_MD5_STEP(KVX_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    KVX_MD5_STEP(KVX_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    KVX_MD5_STEP(KVX_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    KVX_MD5_STEP(KVX_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    KVX_MD5_STEP(KVX_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    KVX_MD5_STEP(KVX_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    KVX_MD5_STEP(KVX_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    KVX_MD5_STEP(KVX_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    KVX_MD5_STEP(KVX_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    KVX_MD5_STEP(KVX_MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    KVX_MD5_STEP(KVX_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    KVX_MD5_STEP(KVX_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    KVX_MD5_STEP(KVX_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    KVX_MD5_STEP(KVX_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // The last round advances by 7 modulo 16 from 0: 0, 7, 14, 5, 12.
    KVX_MD5_STEP(KVX_MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    KVX_MD5_STEP(KVX_MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    KVX_MD5_STEP(KVX_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    KVX_MD5_STEP(KVX_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    KVX_MD5_STEP(KVX_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    KVX_MD5_STEP(KVX_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    KVX_MD5_STEP(KVX_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    KVX_MD5_STEP(KVX_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    KVX_MD5_STEP(KVX_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    KVX_MD5_STEP(KVX_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    KVX_MD5_STEP(KVX_MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    KVX_MD5_STEP(KVX_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    KVX_MD5_STEP(KVX_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    KVX_MD5_STEP(KVX_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    KVX_MD5_STEP(KVX_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    KVX_MD5_STEP(KVX_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    // Adding the values from before the block makes the step hard to run backwards; the sums are
    // the input of the next block.
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef KVX_MD5_F
#undef KVX_MD5_H
#undef KVX_MD5_I
#undef KVX_MD5_STEP
#undef KVX_MD5_STEP_G

// Bytes already gathered in context->buffer (the length modulo 64).
inline size_t BufferedBytes(const Md5Context* context) { return (context->count[0] >> 3) & 63; }

// Joins both words so that a carry reaches the high one: from 0xFFFFFFF8 bits, one more byte gives
// a low word of 0 and a high word of 1.
void AddToBitCount(Md5Context* context, size_t length) {
  const uint64_t bits = (static_cast<uint64_t>(context->count[1]) << 32 | context->count[0]) +
                        (static_cast<uint64_t>(length) << 3);
  context->count[0] = static_cast<uint32_t>(bits);
  context->count[1] = static_cast<uint32_t>(bits >> 32);
}

// Most installed files are small: a buffer one byte larger than the file
// reads it in one call and sees the end at once, without touching a whole
// piece of fresh memory.
size_t ReadPieceFor(int64_t fileSize) {
  // A negative size says nothing about the length, so the full piece is used.
  if (fileSize < 0) return kReadPiece;
  const uint64_t wanted = static_cast<uint64_t>(fileSize) + 1;
  // A file of 10000 bytes gets a buffer of 10001, and the short read ends the loop at once. A file
  // of exactly 1 MiB is capped at 1 MiB and needs a second, empty read to see its end.
  return static_cast<size_t>(std::clamp<uint64_t>(wanted, 4096, kReadPiece));
}

}  // namespace

// Sets every field, so a finished context can be started again with this call.
void Md5Init(Md5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = context->count[1] = 0;
  std::memset(context->buffer, 0, sizeof(context->buffer));
  std::memset(context->digest, 0, sizeof(context->digest));
  context->finished = false;
}

void Md5Update(Md5Context* context, const void* bytes, size_t length) {
  // Input after Md5Final is ignored, so it cannot disturb the stored digest.
  if (context->finished || length == 0) return;
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  // Must be read before the count grows, since it is derived from the count: after 70 bytes (560
  // bits) it is 6.
  size_t buffered = BufferedBytes(context);
  AddToBitCount(context, length);

  if (buffered > 0) {
    // With 60 bytes buffered and 10 arriving, 4 complete the block and the other 6 go on to the
    // code below.
    const size_t take = std::min(length, 64 - buffered);
    std::memcpy(context->buffer + buffered, input, take);
    input += take;
    length -= take;
    buffered += take;
    if (buffered < 64) return;
    ProcessBlocks(context->state, context->buffer, 1);
  }
  // Whole blocks straight from the caller's memory, no copy.
  const size_t blocks = length / 64;
  ProcessBlocks(context->state, input, blocks);
  input += blocks * 64;
  length -= blocks * 64;
  // The buffer holds nothing pending here, so the tail of at most 63 bytes goes to its start.
  if (length > 0) std::memcpy(context->buffer, input, length);
}

// A second call returns the same digest without padding again. The pointer leads into the context
// and is good only as long as the context is.
const uint8_t* Md5Final(Md5Context* context) {
  if (context->finished) return context->digest;
  uint8_t lengthLe[8];
  // The length is saved before the padding goes in, because Md5Update counts the padding bytes
  // too.
  StoreLittleEndian32(context->count[0], lengthLe);
  StoreLittleEndian32(context->count[1], lengthLe + 4);

  // 0x80, then zeros up to 56 bytes modulo 64, then the bit length.
  static const uint8_t kPadding[64] = {0x80};
  const size_t buffered = BufferedBytes(context);
  // At least one byte is needed for the 0x80: 55 buffered bytes take 1, while 56 leave no room for
  // the length and take 64, running into another block. The result is never more than kPadding
  // holds.
  const size_t pad = buffered < 56 ? 56 - buffered : 120 - buffered;
  Md5Update(context, kPadding, pad);
  // These 8 bytes complete the last block, so the state is final after this call.
  Md5Update(context, lengthLe, sizeof(lengthLe));

  for (int i = 0; i < 4; ++i) StoreLittleEndian32(context->state[i], context->digest + 4 * i);
  std::memset(context->buffer, 0, sizeof(context->buffer));
  // Set only now, since Md5Update would have ignored the padding and the length on a finished
  // context.
  context->finished = true;
  return context->digest;
}

// The high half of each byte comes first: 0x4f becomes "4f".
std::string Md5ToHex(const uint8_t digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return text;
}

std::string Md5OfBytes(const void* bytes, size_t length) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, bytes, length);
  return Md5ToHex(Md5Final(&context));
}

// On a read error the digest stays empty, but the byte count still tells how much was read.
bool ComputeMd5(std::istream& stream, std::string* digest, int64_t* byteCount) {
  digest->clear();
  *byteCount = 0;
  // A stream that never opened is not an empty file.
  if (!stream) return false;
  Md5Context context;
  Md5Init(&context);
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
  int64_t total = 0;
  // A short last read sets the stream's fail bit as well as its end bit, so the loop ends after
  // that piece is hashed. This is also why the check after the loop asks for bad() rather than
  // fail().
  while (stream) {
    stream.read(buffer.get(), static_cast<std::streamsize>(kReadPiece));
    const std::streamsize got = stream.gcount();
    if (got <= 0) break;
    Md5Update(&context, buffer.get(), static_cast<size_t>(got));
    total += got;
  }
  *byteCount = total;
  // A read error must not pass for a digest of the whole file.
  if (stream.bad()) return false;
  *digest = Md5ToHex(Md5Final(&context));
  return true;
}

namespace {

// Shared by both file functions; a null `stop` means the read cannot be called off. After a stop
// or a read error the byte count holds what was hashed until then.
bool DigestFile(const std::string& path, const std::atomic<bool>* stop, std::string* digest,
                int64_t* byteCount) {
  digest->clear();
  *byteCount = 0;
  // Unbuffered, read ahead of the reader (PatchFile): large reads go
  // straight into our buffer.
  PatchFile file = PatchFile::OpenForRead(path);
  if (!file.valid()) return false;
  file.file().AdviseSequential();
  const int64_t size = file.Size();

  Md5Context context;
  Md5Init(&context);
  const size_t piece = ReadPieceFor(size);
  std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(piece);
  int64_t total = 0;
  bool stopped = false;
  for (;;) {
    // Relaxed order is enough, as the flag guards no other data. It is tested before each read, so
    // a stop that arrives during the last read goes unnoticed and the digest is still given.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      stopped = true;
      break;
    }
    const size_t got = file.Read(buffer.get(), piece);
    if (got > 0) {
      total += static_cast<int64_t>(got);
      Md5Update(&context, buffer.get(), got);
    }
    if (got < piece) break;  // end of file or error; the read retries short reads itself
  }
  // A short read looks the same at the end of the file and on an error; only this tells them
  // apart.
  const bool readFailed = file.error();
  *byteCount = total;
  if (readFailed || stopped) return false;
  *digest = Md5ToHex(Md5Final(&context));
  return true;
}

}  // namespace

bool ComputeFileMd5(const std::string& path, std::string* digest, int64_t* byteCount) {
  return DigestFile(path, nullptr, digest, byteCount);
}

bool ComputeFileMd5Until(const std::string& path, const std::atomic<bool>& stop,
                         std::string* digest, int64_t* byteCount) {
  return DigestFile(path, &stop, digest, byteCount);
}

// False covers both a failed read and a mismatch; the caller can tell them apart by `digest`,
// which is empty only after a failed read. `expected` must be in lower case to match.
bool FileMatchesMd5(const std::string& path, const std::string& expected, std::string* digest,
                    int64_t* byteCount) {
  if (!ComputeFileMd5(path, digest, byteCount)) return false;
  return *digest == expected;
}

}  // namespace kvx::patch
