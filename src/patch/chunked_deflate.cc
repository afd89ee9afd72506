#include "patch/chunked_deflate.h"

#include <zlib.h>
#if defined(KVX_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "patch/patch_container.h"

namespace kvx::patch {

#if defined(KVX_HAVE_LIBDEFLATE)

namespace {

// The parts cut into chunks of at most `chunk_size` bytes; one empty chunk
// when there are no bytes at all (the stream still needs its final block).
std::vector<ChunkedPart> PlanChunks(const std::vector<ChunkedPart>& parts, size_t chunkSize) {
  std::vector<ChunkedPart> chunks;
  for (const ChunkedPart& part : parts) {
    for (size_t offset = 0; offset < part.size; offset += chunkSize) {
      chunks.push_back({part.data + offset, std::min(chunkSize, part.size - offset), part.level});
    }
  }
  if (chunks.empty()) chunks.push_back({nullptr, 0, parts.empty() ? 1 : parts.front().level});
  return chunks;
}

// Bit positions in a raw deflate stream: where its final block's header
// starts and where the stream ends. Found by inflating it block by block.
bool FindFinalBlock(const std::vector<uint8_t>& raw, uint64_t* finalHeader, uint64_t* end) {
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  uint8_t sink[size_t{64} << 10];
  uint64_t boundary = 0;
  bool ended = false;  // the final block's end-of-block code was read
  bool ok = false;
  for (;;) {
    stream.next_out = sink;
    stream.avail_out = sizeof(sink);
    const int rc = inflate(&stream, Z_BLOCK);
    if (rc == Z_STREAM_END) {
      ok = ended;
      break;
    }
    if (rc != Z_OK) break;  // cut short or corrupt: not what libdeflate wrote
    // data_type holds the bits taken from the input but not used yet
    // (more than a byte's worth at times), plus the flags 64 (in the
    // final block) and 128 (just after a block's end-of-block code). The
    // bit position must be read there: at the stream's end the unused
    // bits are already dropped.
    if ((stream.data_type & 128) != 0) {
      const uint64_t at =
          static_cast<uint64_t>(stream.next_in - raw.data()) * 8 - (stream.data_type & 63);
      if ((stream.data_type & 64) != 0) {
        *finalHeader = boundary;
        *end = at;
        ended = true;
      } else {
        boundary = at;  // where the next block's header starts
      }
    }
  }
  inflateEnd(&stream);
  return ok;
}

// Turns a complete raw deflate stream into one that the next chunk's
// blocks may follow: the final flag cleared, then an empty stored block
// (a sync marker) that ends on a byte boundary.
bool MakeJoinable(std::vector<uint8_t>* raw) {
  uint64_t finalHeader = 0, end = 0;
  if (!FindFinalBlock(*raw, &finalHeader, &end)) return false;
  (*raw)[finalHeader / 8] &= static_cast<uint8_t>(~(1u << (finalHeader % 8)));
  // Three zero bits (not final, stored) at `end`, then zero padding.
  const uint64_t headerEnd = end + 3;
  raw->resize((headerEnd + 7) / 8);
  const unsigned used = static_cast<unsigned>(end % 8);
  (*raw)[end / 8] &= static_cast<uint8_t>((1u << used) - 1);
  if (raw->size() > end / 8 + 1) raw->back() = 0;
  raw->insert(raw->end(), {0x00, 0x00, 0xff, 0xff});
  return true;
}

// Deflates one chunk into `out`.
bool DeflateChunk(const ChunkedPart& chunk, bool last, std::vector<uint8_t>* out) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(chunk.level);
  if (compressor == nullptr) return false;
  out->resize(libdeflate_deflate_compress_bound(compressor, chunk.size));
  const size_t produced =
      libdeflate_deflate_compress(compressor, chunk.data, chunk.size, out->data(), out->size());
  libdeflate_free_compressor(compressor);
  if (produced == 0) return false;
  out->resize(produced);
  return last || MakeJoinable(out);
}

// Runs DeflateChunk for every chunk on up to `threads` threads.
bool DeflateAllChunks(const std::vector<ChunkedPart>& plan, unsigned threads,
                      std::vector<std::vector<uint8_t>>* chunks) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (size_t i = next++; i < chunks->size() && !failed; i = next++) {
      try {
        if (!DeflateChunk(plan[i], i + 1 == chunks->size(), &(*chunks)[i])) {
          failed = true;
        }
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
  };
  std::vector<std::thread> workers;
  const size_t wanted = std::min<size_t>(std::max(threads, 1u), chunks->size());
  for (size_t i = 1; i < wanted; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& worker : workers) worker.join();
  return !failed;
}

}  // namespace

bool HaveChunkedDeflate() { return true; }

bool EncodePatchContainerInChunks(const std::vector<ChunkedPart>& parts, unsigned threads,
                                  size_t chunkSize, std::vector<uint8_t>* container,
                                  std::string* error) {
  uint64_t total = 0;
  for (const ChunkedPart& part : parts) total += part.size;
  if (total > UINT32_MAX) {
    *error = "patch too large for the container (4 GiB or more before compression)";
    return false;
  }
  try {
    const std::vector<ChunkedPart> plan = PlanChunks(parts, std::max<size_t>(chunkSize, 1));
    std::vector<std::vector<uint8_t>> chunks(plan.size());
    if (!DeflateAllChunks(plan, threads, &chunks)) {
      *error = "deflating the patch failed";
      return false;
    }
    // libdeflate_adler32 starts over when given no buffer: empty parts
    // (whose data may be null) are left out.
    uint32_t adler = 1;
    for (const ChunkedPart& part : parts) {
      if (part.size > 0) adler = libdeflate_adler32(adler, part.data, part.size);
    }
    container->assign(kContainerHeaderSize, 0);
    // zlib header: deflate with a 32 KiB window, "maximum compression".
    container->insert(container->end(), {0x78, 0xda});
    for (std::vector<uint8_t>& chunk : chunks) {
      container->insert(container->end(), chunk.begin(), chunk.end());
      std::vector<uint8_t>().swap(chunk);
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      container->push_back(static_cast<uint8_t>(adler >> shift));
    }
  } catch (const std::bad_alloc&) {
    *error = "out of memory compressing the patch";
    return false;
  }
  return WriteContainerLengths(total, container, error);
}

#else  // !KVX_HAVE_LIBDEFLATE

bool HaveChunkedDeflate() { return false; }

bool EncodePatchContainerInChunks(const std::vector<ChunkedPart>& parts, unsigned /*threads*/,
                                  size_t /*chunk_size*/, std::vector<uint8_t>* container,
                                  std::string* error) {
  std::vector<std::pair<const uint8_t*, size_t>> pieces;
  for (const ChunkedPart& part : parts) pieces.emplace_back(part.data, part.size);
  return EncodePatchContainer(pieces, 9, container, error);
}

#endif

}  // namespace kvx::patch
