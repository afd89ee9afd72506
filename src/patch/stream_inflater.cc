#include "patch/stream_inflater.h"

#if defined(KVX_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#if defined(KVX_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "patch/patch_container.h"

namespace kvx::patch {
namespace {

// RFC 1950: deflate (CM 8) with a window of at most 32 KiB, a check value
// that makes the pair a multiple of 31, and no preset dictionary; what
// every inflater here accepts.
bool ZlibHeaderIsSound(uint8_t cmf, uint8_t flg) {
  const bool deflate = (cmf & 0x0f) == 8 && (cmf >> 4) <= 7;
  const bool check = ((static_cast<unsigned>(cmf) << 8) | flg) % 31 == 0;
  const bool dictionary = (flg & 0x20) != 0;
  return deflate && check && !dictionary;
}

}  // namespace

bool CompressedInput::Allocate() {
  chunk_.reset(new (std::nothrow) uint8_t[kChunkSize]);
  return chunk_ != nullptr;
}

bool CompressedInput::Refill() {
  if (available_ > 0) return true;
  available_ = ReadChunk();
  next_ = chunk_.get();
  return available_ > 0;
}

bool CompressedInput::Take(uint8_t* out, size_t count) {
  while (count > 0) {
    if (!Refill()) return false;
    const size_t take = std::min(count, available_);
    std::memcpy(out, next_, take);
    Consume(take);
    out += take;
    count -= take;
  }
  return true;
}

int CompressedInput::Drain() {
  while (left_ > 0 && error_ == 0) ReadChunk();
  return error_;
}

size_t CompressedInput::ReadChunk() {
  if (left_ == 0 || error_ != 0) return 0;
  const size_t want = std::min<size_t>(left_, kChunkSize);
  const size_t got = std::fread(chunk_.get(), 1, want, file_);
  left_ -= static_cast<uint32_t>(got);
  if (got != want) error_ = std::ferror(file_) ? container::kDataReadFailed : container::kDataShort;
  return got;
}

#if defined(KVX_HAVE_ISAL)

// ISA-L checks the Adler-32 after the deflate data itself
// (ISAL_ZLIB_NO_HDR_VER), reading it across chunk ends as needed.
struct StreamInflater::State {
  inflate_state isal;
};

StreamInflater::Step StreamInflater::Next(uint8_t* out, size_t capacity, size_t* got) {
  inflate_state& s = state_->isal;
  s.next_out = out;
  s.avail_out = static_cast<uint32_t>(std::min<size_t>(capacity, UINT32_MAX));
  const uint32_t room = s.avail_out;
  for (;;) {
    // Once the input has ended, one more call still inflates what ISA-L
    // holds in its bit buffer.
    const bool more = input_->Refill();
    const uint32_t offered = static_cast<uint32_t>(input_->available());
    const uint32_t roomBefore = s.avail_out;
    s.next_in = const_cast<uint8_t*>(input_->next());
    s.avail_in = offered;
    const int rc = isal_inflate(&s);
    input_->Consume(offered - s.avail_in);
    *got = room - s.avail_out;
    if (rc != ISAL_DECOMP_OK) return Step::kFailed;
    if (s.block_state == ISAL_BLOCK_FINISH) return Step::kEnd;
    if (s.avail_out == 0) return Step::kMore;
    const bool progress = s.avail_in < offered || s.avail_out < roomBefore;
    if (!more || !progress) return Step::kFailed;  // the input ended inside the stream
  }
}

#else  // zlib

// zlib inflates the deflate data raw and the Adler-32 is taken here: zlib's
// own takes a third of the time of inflating a large patch, libdeflate's a
// fraction of that.
struct StreamInflater::State {
  z_stream zlib;
  bool open = false;
  uint32_t adler = 1;  // Adler-32 of nothing
  ~State() {
    if (open) inflateEnd(&zlib);
  }
};

namespace {

uint32_t Adler32(uint32_t checksum, const uint8_t* data, size_t size) {
#if defined(KVX_HAVE_LIBDEFLATE)
  return libdeflate_adler32(checksum, data, size);
#else
  while (size > 0) {
    const uInt step = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    checksum = static_cast<uint32_t>(adler32(checksum, data, step));
    data += step;
    size -= step;
  }
  return checksum;
#endif
}

uint32_t LoadBe32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

}  // namespace

StreamInflater::Step StreamInflater::Next(uint8_t* out, size_t capacity, size_t* got) {
  z_stream& z = state_->zlib;
  z.next_out = out;
  z.avail_out = static_cast<uInt>(std::min<size_t>(capacity, UINT_MAX));
  const uInt room = z.avail_out;
  for (;;) {
    const bool more = input_->Refill();
    const uInt offered = static_cast<uInt>(input_->available());
    z.next_in = const_cast<Bytef*>(input_->next());
    z.avail_in = offered;
    const int rc = inflate(&z, Z_NO_FLUSH);
    input_->Consume(offered - z.avail_in);
    *got = room - z.avail_out;
    if (rc == Z_STREAM_END || z.avail_out == 0) {
      state_->adler = Adler32(state_->adler, out, *got);
      if (rc != Z_STREAM_END) return Step::kMore;
      // The big-endian Adler-32 of the output follows the deflate data.
      uint8_t trailer[4];
      const bool sound =
          input_->Take(trailer, sizeof(trailer)) && LoadBe32(trailer) == state_->adler;
      return sound ? Step::kEnd : Step::kFailed;
    }
    // Corrupt data or no memory; or Z_BUF_ERROR: the input ended early.
    if (rc != Z_OK || !more) return Step::kFailed;
  }
}

#endif

StreamInflater::StreamInflater(CompressedInput* input) : input_(input) {}
StreamInflater::~StreamInflater() = default;

bool StreamInflater::Start() {
  uint8_t header[2];
  if (!input_->Take(header, sizeof(header)) || !ZlibHeaderIsSound(header[0], header[1])) {
    return false;
  }
  state_.reset(new (std::nothrow) State());
  if (!state_) return false;
#if defined(KVX_HAVE_ISAL)
  isal_inflate_init(&state_->isal);
  state_->isal.crc_flag = ISAL_ZLIB_NO_HDR_VER;
  state_->isal.hist_bits = 0;  // the whole 32 KiB window, as the header allows at most
  return true;
#else
  std::memset(&state_->zlib, 0, sizeof(state_->zlib));
  state_->open = inflateInit2(&state_->zlib, -MAX_WBITS) == Z_OK;
  return state_->open;
#endif
}

}  // namespace kvx::patch
