#include "patch/patch_container.h"

#include <zlib.h>
#if defined(KVX_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "patch/stream_inflater.h"
#include "platform/file/file.h"

namespace kvx::patch {
namespace {

// Deflate cannot expand data by more than 1032:1 (a 258-byte match coded in
// two bits), so no buffer beyond this size can ever be filled.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;
constexpr size_t kReadChunk = size_t{1} << 20;

uint32_t LoadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void StoreLe32(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads one 4-byte header field: 0, or `failed` on a read error, `short_code`
// on a short read.
int ReadField(std::FILE* file, uint32_t* value, int failed, int shortCode) {
  uint8_t bytes[4];
  const size_t got = std::fread(bytes, 1, sizeof(bytes), file);
  if (got != sizeof(bytes)) return std::ferror(file) ? failed : shortCode;
  *value = LoadLe32(bytes);
  return 0;
}

// Reads exactly `length` bytes, growing the buffer only as data arrives so
// that a forged Lz does not allocate before the bytes exist.
int ReadCompressed(std::FILE* file, uint32_t length, std::vector<uint8_t>* data) {
  try {
    data->reserve(std::min<size_t>(length, kReadChunk));
    while (data->size() < length) {
      const size_t want = std::min<size_t>(length - data->size(), kReadChunk);
      const size_t oldSize = data->size();
      data->resize(oldSize + want);
      const size_t got = std::fread(data->data() + oldSize, 1, want, file);
      data->resize(oldSize + got);
      if (got != want)
        return std::ferror(file) ? container::kDataReadFailed : container::kDataShort;
    }
  } catch (const std::bad_alloc&) {
    return container::kDataReadFailed;
  }
  return 0;
}

enum class InflateResult { kDone, kOutputFull, kFailed };

#if defined(KVX_HAVE_LIBDEFLATE)

// libdeflate inflates a whole buffer several times faster than zlib's
// streaming inflater and keeps the one-shot contract: success when the
// stream ends within the buffer (bytes after it ignored), "output full"
// when it does not fit, failure on corrupt data or a wrong checksum.
InflateResult InflateInto(const std::vector<uint8_t>& in, uint8_t* out, size_t capacity,
                          size_t* produced) {
  *produced = 0;
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (decompressor == nullptr) return InflateResult::kFailed;
  size_t consumed = 0;
  const libdeflate_result rc = libdeflate_zlib_decompress_ex(decompressor, in.data(), in.size(),
                                                             out, capacity, &consumed, produced);
  libdeflate_free_decompressor(decompressor);
  if (rc == LIBDEFLATE_SUCCESS) return InflateResult::kDone;
  if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) return InflateResult::kOutputFull;
  return InflateResult::kFailed;
}

#else

// The zlib one-shot decompressor's contract (uncompress), written as a loop
// so that neither side is limited to 4 GiB per call.
InflateResult InflateInto(const std::vector<uint8_t>& in, uint8_t* out, size_t capacity,
                          size_t* produced) {
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  if (inflateInit(&stream) != Z_OK) return InflateResult::kFailed;
  size_t inLeft = in.size();
  size_t outLeft = capacity;
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.next_out = out;
  InflateResult result = InflateResult::kFailed;
  for (;;) {
    if (stream.avail_in == 0 && inLeft > 0) {
      stream.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
      inLeft -= stream.avail_in;
    }
    if (stream.avail_out == 0 && outLeft > 0) {
      stream.avail_out = static_cast<uInt>(std::min<size_t>(outLeft, UINT_MAX));
      outLeft -= stream.avail_out;
    }
    const int rc = inflate(&stream, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      result = InflateResult::kDone;
      break;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && stream.avail_out == 0 && outLeft == 0) {
      result = InflateResult::kOutputFull;
    }
    break;  // input ended early, corrupt data, or no memory
  }
  *produced = capacity - outLeft - stream.avail_out;
  inflateEnd(&stream);
  return result;
}

#endif

// Reads Lu and Lz: 0 or a container:: code.
int ReadLengths(std::FILE* file, uint32_t* inflatedLength, uint32_t* compressedLength) {
  if (int rc = ReadField(file, inflatedLength, container::kLuReadFailed, container::kLuShort)) {
    return rc;
  }
  return ReadField(file, compressedLength, container::kLzReadFailed, container::kLzShort);
}

// Whether no stream of `compressed_length` bytes can inflate to Lu: a Lu
// beyond that is refused before it can decide an allocation.
bool BeyondCeiling(uint32_t inflatedLength, uint64_t compressedLength) {
  return inflatedLength > compressedLength * kMaxInflateRatio + kInflateSlack;
}

// Reads Lu, Lz and the Lz compressed bytes, and refuses a Lu no stream of
// Lz bytes can inflate to: 0 or a container:: code.
int ReadContainerParts(std::FILE* file, uint32_t* inflatedLength,
                       std::vector<uint8_t>* compressed) {
  uint32_t compressedLength = 0;
  if (int rc = ReadLengths(file, inflatedLength, &compressedLength)) return rc;
  if (int rc = ReadCompressed(file, compressedLength, compressed)) return rc;
  if (BeyondCeiling(*inflatedLength, compressed->size())) return container::kInflateFailed;
  return 0;
}

// Inflates the zlib stream in `input` into `sink`: kOk or kInflateFailed.
int InflateInPieces(CompressedInput* input, uint32_t inflatedLength, const InflatedSink& sink) {
  StreamInflater inflater(input);
  if (!inflater.Start()) return container::kInflateFailed;
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kInflatePieceSize]);
  if (!piece) return container::kInflateFailed;
  uint64_t produced = 0;
  for (;;) {
    size_t got = 0;
    const StreamInflater::Step step = inflater.Next(piece.get(), kInflatePieceSize, &got);
    if (step == StreamInflater::Step::kFailed) return container::kInflateFailed;
    produced += got;
    // Longer than Lu: corrupt or forged, like a shorter stream.
    if (produced > inflatedLength) return container::kInflateFailed;
    if (got > 0 && !sink(piece.get(), got)) return container::kInflateFailed;
    if (step == StreamInflater::Step::kEnd) break;
  }
  return produced == inflatedLength ? container::kOk : container::kInflateFailed;
}

}  // namespace

int ReadPatchContainer(std::FILE* file, PatchBuffer* patch) {
  patch->bytes.reset();
  patch->size = 0;
  uint32_t inflatedLength = 0;
  std::vector<uint8_t> compressed;
  if (int rc = ReadContainerParts(file, &inflatedLength, &compressed)) return rc;

  // A stream that inflates to any other length than Lu is corrupt or
  // forged. One byte of room beyond Lu shows a longer stream.
  const size_t capacity = static_cast<size_t>(inflatedLength) + 1;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
  if (!buffer) return container::kInflateFailed;
  size_t produced = 0;
  if (InflateInto(compressed, buffer.get(), capacity, &produced) != InflateResult::kDone ||
      produced != inflatedLength) {
    return container::kInflateFailed;
  }
  patch->bytes = std::move(buffer);
  patch->size = produced;
  return container::kOk;
}

int ReadPatchContainerInPieces(std::FILE* file, const std::function<void(uint32_t)>& onLength,
                               const InflatedSink& sink) {
  uint32_t inflatedLength = 0;
  uint32_t compressedLength = 0;
  if (int rc = ReadLengths(file, &inflatedLength, &compressedLength)) return rc;
  CompressedInput input(file, compressedLength);
  if (!input.Allocate()) return container::kDataReadFailed;
  int result = container::kInflateFailed;
  if (!BeyondCeiling(inflatedLength, compressedLength)) {
    onLength(inflatedLength);
    result = InflateInPieces(&input, inflatedLength, sink);
  }
  if (int rc = input.Drain()) return rc;
  return result;
}

uint64_t DeclaredInflatedLength(const std::string& path) {
  std::FILE* file = platform::OpenStdioFile(path, "rb");
  if (file == nullptr) return 0;
  uint32_t inflatedLength = 0;
  const int rc = ReadField(file, &inflatedLength, container::kLuReadFailed, container::kLuShort);
  std::fclose(file);
  return rc == 0 ? inflatedLength : 0;
}

bool EncodePatchContainer(const std::vector<std::pair<const uint8_t*, size_t>>& parts, int level,
                          std::vector<uint8_t>* container, std::string* error) {
  uint64_t total = 0;
  for (const auto& part : parts) total += part.second;
  if (total > UINT32_MAX) {
    *error = "patch too large for the container (4 GiB or more before compression)";
    return false;
  }
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  if (deflateInit(&stream, level) != Z_OK) {
    *error = "zlib: deflateInit failed";
    return false;
  }
  container->assign(kContainerHeaderSize, 0);
  const size_t outChunk = size_t{64} << 10;
  bool ok = true;
  for (size_t index = 0; ok && index <= parts.size(); ++index) {
    const bool last = index == parts.size();
    const uint8_t* next = last ? nullptr : parts[index].first;
    size_t left = last ? 0 : parts[index].second;
    int flush = Z_NO_FLUSH;
    do {
      const uInt take = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
      stream.next_in = const_cast<Bytef*>(next);
      stream.avail_in = take;
      left -= take;
      next = next == nullptr ? nullptr : next + take;
      flush = (last && left == 0) ? Z_FINISH : Z_NO_FLUSH;
      do {
        const size_t used = container->size();
        container->resize(used + outChunk);
        stream.next_out = container->data() + used;
        stream.avail_out = static_cast<uInt>(outChunk);
        const int rc = deflate(&stream, flush);
        container->resize(used + outChunk - stream.avail_out);
        if (rc == Z_STREAM_ERROR) ok = false;
      } while (ok && stream.avail_out == 0);
    } while (ok && left > 0);
  }
  deflateEnd(&stream);
  if (!ok) {
    *error = "zlib: deflate failed";
    return false;
  }
  return WriteContainerLengths(total, container, error);
}

bool WriteContainerLengths(uint64_t inflatedLength, std::vector<uint8_t>* container,
                           std::string* error) {
  const uint64_t compressed = container->size() - kContainerHeaderSize;
  if (compressed > UINT32_MAX) {
    *error = "compressed patch is 4 GiB or more";
    return false;
  }
  StoreLe32(static_cast<uint32_t>(inflatedLength), container->data());
  StoreLe32(static_cast<uint32_t>(compressed), container->data() + 4);
  return true;
}

const char* ContainerResultText(int code) {
  switch (code) {
    case container::kOk:
      return "success";
    case container::kLuReadFailed:
      return "reading the inflated length failed";
    case container::kLuShort:
      return "the patch ends before the inflated length";
    case container::kLzReadFailed:
      return "reading the compressed length failed";
    case container::kLzShort:
      return "the patch ends before the compressed length";
    case container::kDataReadFailed:
      return "reading the compressed data failed";
    case container::kDataShort:
      return "the patch ends before the compressed data does";
    case container::kInflateFailed:
      return "inflating the patch failed";
    default:
      return "unknown result";
  }
}

}  // namespace kvx::patch
