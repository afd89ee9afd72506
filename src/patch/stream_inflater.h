// Inflating one zlib stream (RFC 1950) piece by piece from a file, with the
// memory of one chunk of input whatever its length. The wrapper is checked
// here: the header, then the Adler-32 of the output after the deflate data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace kvx::patch {

// The compressed bytes of a container, read from a file a chunk at a time.
// Whether the file holds all of them outranks every verdict on the stream:
// Drain reads what the inflater did not need.
class CompressedInput {
 public:
  static constexpr size_t kChunkSize = size_t{1} << 20;

  CompressedInput(std::FILE* file, uint32_t length) : file_(file), left_(length) {}

  bool Allocate();
  // Bytes read and not yet used.
  const uint8_t* next() const { return next_; }
  size_t available() const { return available_; }
  void Consume(size_t count) {
    next_ += count;
    available_ -= count;
  }
  // Reads the next chunk once the last one is used up. False when no byte
  // is left or the file ends early.
  bool Refill();
  // Copies the next `count` bytes to `out`; false when they are not all there.
  bool Take(uint8_t* out, size_t count);
  // Reads and drops the rest: 0 when the file held all the bytes it was
  // said to, otherwise container::kDataShort or kDataReadFailed.
  int Drain();

 private:
  size_t ReadChunk();

  std::FILE* file_;
  uint32_t left_;
  int error_ = 0;
  std::unique_ptr<uint8_t[]> chunk_;
  const uint8_t* next_ = nullptr;
  size_t available_ = 0;
};

// Inflates the zlib stream that `input` holds. Built on ISA-L's inflater
// where the build has it (twice as fast as zlib's on patches of compiled
// code, the larger half of an update's work), zlib's otherwise.
class StreamInflater {
 public:
  enum class Step { kMore, kEnd, kFailed };

  explicit StreamInflater(CompressedInput* input);
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  // Reads and checks the zlib header. False on a header no inflater here
  // accepts (another method, a window above 32 KiB, a preset dictionary),
  // when the input ends first, or when there is no memory for the state.
  bool Start();
  // Inflates up to `capacity` bytes into `out` and says how many in `*got`.
  // kEnd once the deflate data has ended and the Adler-32 after it matched
  // the output (`*got` may be above 0 then); kFailed on corrupt data, a
  // wrong checksum or input that ends early.
  Step Next(uint8_t* out, size_t capacity, size_t* got);

 private:
  struct State;
  CompressedInput* input_;
  std::unique_ptr<State> state_;
};

}  // namespace kvx::patch
