// patch_bench_pair OLD NEW [MIB]: writes a deterministic pair of files for
// the patch benchmark. OLD (default 200 MiB) mixes the kinds of content a
// game ships: incompressible blocks, tables of records and text. NEW is OLD
// with scattered byte changes, insertions and deletions over about 5 % of
// its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// splitmix64: fast, deterministic everywhere.
struct Random {
  // Fully determines every later draw; two Randoms with equal state yield the same sequence.
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Yields 0 to bound - 1; `bound` must not be zero, since the modulo would be undefined.
  uint64_t Below(uint64_t bound) { return Next() % bound; }
};

// Appends exactly `size` bytes, low byte of each word first. A size of 10 takes two draws: eight
// bytes from the first, two from the second, the rest of which is dropped.
void AppendRandom(Random* random, size_t size, std::vector<uint8_t>* out) {
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = random->Next();
    for (size_t k = 0; k < 8 && i + k < size; ++k)
      out->push_back(static_cast<uint8_t>(word >> (8 * k)));
  }
}

// One 64-byte record is repeated with small changes: bytes 0 to 3 hold a little-endian counter,
// one byte among 8 to 15 is redrawn each time, and the others keep their first values.
// Neighbouring records therefore share nearly all their bytes.
void AppendRecords(Random* random, size_t size, std::vector<uint8_t>* out) {
  uint8_t record[64];
  for (uint8_t& b : record) b = static_cast<uint8_t>(random->Next());
  uint32_t id = static_cast<uint32_t>(random->Next());
  for (size_t done = 0; done < size; done += sizeof(record)) {
    ++id;
    for (int k = 0; k < 4; ++k) record[k] = static_cast<uint8_t>(id >> (8 * k));
    record[8 + random->Below(8)] = static_cast<uint8_t>(random->Next());
    // The last record is cut short when `size` is not a multiple of 64.
    for (size_t k = 0; k < sizeof(record) && done + k < size; ++k) out->push_back(record[k]);
  }
}

void AppendText(Random* random, size_t size, std::vector<uint8_t>* out) {
  static const char* const kWords[] = {"the ",     "launcher ", "patch ",  "file ",   "release ",
                                       "server ",  "version ",  "map\n",   "player ", "update ",
                                       "texture ", "sound ",    "level\n", "=",       "0.5;\n",
                                       "true ",    "false ",    "{\n",     "}\n",     "\"name\": "};
  // `out` already holds the earlier blocks, so the length is measured from here.
  const size_t start = out->size();
  while (out->size() - start < size) {
    // The bound must equal the number of entries in kWords; a larger one would read past the
    // array.
    const std::string word = kWords[random->Below(20)];
    for (char c : word) {
      if (out->size() - start < size) out->push_back(static_cast<uint8_t>(c));
    }
  }
}

bool WriteFile(const char* path, const std::vector<uint8_t>& data) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // fclose comes first in the expression so that the file is closed even after a short write, and
  // a failed final flush counts as an error too.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD NEW [MIB]\n", argv[0]);
    return 2;
  }
  // The shift by 20 turns MiB into bytes: 200 becomes 209715200.
  const size_t size = static_cast<size_t>(argc > 3 ? std::atoi(argv[3]) : 200) << 20;
  // The seed is fixed and every choice below draws from this one generator, so adding, removing or
  // reordering a draw changes all the data after it.
  Random random{20240601};
  std::vector<uint8_t> oldData;
  oldData.reserve(size);
  while (oldData.size() < size) {
    const size_t block = std::min<size_t>(size - oldData.size(), size_t{1} << 20);
    // Of ten equally likely values, 0 to 3 give random bytes, 4 to 6 records and 7 to 9 text.
    const uint64_t kind = random.Below(10);
    if (kind < 4)
      AppendRandom(&random, block, &oldData);
    else if (kind < 7)
      AppendRecords(&random, block, &oldData);
    else
      AppendText(&random, block, &oldData);
  }

  // Edits of 1..512 bytes (mean ~256) about every 5 KiB: ~5 % of the bytes.
  std::vector<uint8_t> newData;
  newData.reserve(size + size / 20);
  size_t at = 0;
  while (at < oldData.size()) {
    // A gap is 2560 to 7679 bytes long, cut at the end of the old data.
    const size_t gap = std::min<size_t>(oldData.size() - at, 2560 + random.Below(5120));
    newData.insert(newData.end(), oldData.begin() + at, oldData.begin() + at + gap);
    at += gap;
    if (at >= oldData.size()) break;
    const size_t length = 1 + random.Below(512);
    switch (random.Below(3)) {
      case 0:  // change bytes in place
        // XOR with a value from 1 to 255 cannot leave a byte as it was, so every byte in the run
        // really differs.
        for (size_t k = 0; k < length && at < oldData.size(); ++k, ++at) {
          newData.push_back(static_cast<uint8_t>(oldData[at] ^ (1 + random.Below(255))));
        }
        break;
      case 1:  // insert new bytes
        AppendRandom(&random, length, &newData);
        break;
      default:  // delete bytes
        // Clipped so that `at` stops at the end of the old data instead of passing it.
        at += std::min(length, oldData.size() - at);
        break;
    }
  }
  if (!WriteFile(argv[1], oldData) || !WriteFile(argv[2], newData)) {
    std::fprintf(stderr, "cannot write the pair\n");
    return 1;
  }
  return 0;
}
