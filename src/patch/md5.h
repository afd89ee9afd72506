// MD5 (RFC 1321), the launcher's own implementation. Every installed byte is
// checked with it, so it is written for speed: one pass, large reads, no
// allocation that grows with the input.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace kvx::patch {

struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
  uint8_t digest[16];
  bool finished;
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* bytes, size_t length);
// Finishes the digest; returns context->digest.
const uint8_t* Md5Final(Md5Context* context);
// 32 lower-case hexadecimal characters.
std::string Md5ToHex(const uint8_t digest[16]);
std::string Md5OfBytes(const void* bytes, size_t length);

// Reads the stream to its end. *byte_count is the number of bytes read
// (64-bit: files of 2 GiB and more count correctly). Read errors end the
// loop like end of file but give false and no digest: a partial digest must
// not pass for the file's.
bool ComputeMd5(std::istream& stream, std::string* digest, int64_t* byteCount);
// Same for a file path; false with an empty digest and count 0 when the file
// cannot be opened.
bool ComputeFileMd5(const std::string& path, std::string* digest, int64_t* byteCount);
// Same, but gives up between two reads once `stop` is set, with false and no
// digest: hashing a large installation must not hold up a player who leaves.
bool ComputeFileMd5Until(const std::string& path, const std::atomic<bool>& stop,
                         std::string* digest, int64_t* byteCount);
// Whether the file's digest equals `expected` exactly (byte-wise).
bool FileMatchesMd5(const std::string& path, const std::string& expected, std::string* digest,
                    int64_t* byteCount);

}  // namespace kvx::patch
