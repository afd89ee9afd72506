// libFuzzer target: hostile patch files against both appliers. Neither may
// crash, read out of bounds or allocate without limit, and both must accept
// and reject the same patches with the same result, and the digests they
// report must be those of the files they wrote.
//
// The first input byte selects the form of the rest: odd = an inflated
// BSDIFN40 patch, wrapped into a container here so the fuzzer reaches the
// triple logic without producing zlib streams (with bit 1 set, deflated in
// chunks as the release tool does, so that the extra block's lane runs);
// even = the container as downloaded.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "patch/chunked_deflate.h"
#include "patch/extra_lane.h"
#include "patch/md5.h"
#include "patch/patch_apply.h"
#include "patch/patch_container.h"
#include "patch/patch_format.h"

namespace {

struct Workspace {
  std::string old_path, patch_path, streaming_path, memory_path;
};

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);
}

bool ReadFile(const std::string& path, std::string* content) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  content->clear();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) content->append(buffer, got);
  std::fclose(file);
  return true;
}

const Workspace& GetWorkspace() {
  static const Workspace workspace = [] {
    // KVX_FUZZ_WORKDIR (set by the run script, memory-backed when possible:
    // every run creates and truncates files), else a new folder in /tmp.
    std::string dir;
    if (const char* given = getenv("KVX_FUZZ_WORKDIR")) {
      dir = given;
    } else {
      char pattern[] = "/tmp/kvx-patch-fuzz-XXXXXX";
      if (mkdtemp(pattern) == nullptr) abort();
      dir = pattern;
    }
    Workspace w;
    w.old_path = dir + "/old";
    w.patch_path = dir + "/patch";
    w.streaming_path = dir + "/new_streaming";
    w.memory_path = dir + "/new_memory";
    std::string old_bytes(4096, '\0');
    for (size_t i = 0; i < old_bytes.size(); ++i)
      old_bytes[i] = static_cast<char>(i * 7 + (i >> 8));
    WriteFile(w.old_path, old_bytes.data(), old_bytes.size());
    return w;
  }();
  return workspace;
}

// The release tool's parts: header, control, diff and extra blocks, each
// starting a chunk; one part when the header does not hold.
std::vector<kvx::patch::ChunkedPart> PatchParts(const uint8_t* raw, size_t size) {
  std::vector<kvx::patch::ChunkedPart> parts;
  size_t at = 0;
  if (size >= 32) {
    const int64_t control = kvx::patch::ReadPatchNumber(raw + 8);
    const int64_t diff = kvx::patch::ReadPatchNumber(raw + 16);
    const uint64_t body = size - 32;
    if (control >= 0 && diff >= 0 && static_cast<uint64_t>(control) <= body &&
        static_cast<uint64_t>(diff) <= body - static_cast<uint64_t>(control)) {
      for (const int64_t length : {int64_t{32}, control, diff}) {
        const size_t take = std::min<size_t>(static_cast<size_t>(length), size - at);
        parts.push_back({raw + at, take, 6});
        at += take;
      }
    }
  }
  parts.push_back({size > at ? raw + at : nullptr, size - at, 6});
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Workspace& w = GetWorkspace();
  static const bool lane_for_all = [] {
    kvx::patch::ExtraLane::SetMinimumLengthForTesting(1);
    kvx::patch::ExtraLane::SetReaderWaitsForTesting(true);
    return true;
  }();
  (void)lane_for_all;
  if (data[0] & 1) {
    std::vector<uint8_t> container;
    std::string error;
    const bool chunked = (data[0] & 2) != 0;
    const size_t chunk = 16 + (data[0] >> 2) * 64;
    const bool encoded =
        chunked ? kvx::patch::EncodePatchContainerInChunks(PatchParts(data + 1, size - 1), 1, chunk,
                                                           &container, &error)
                : kvx::patch::EncodePatchContainer({{data + 1, size - 1}}, 1, &container, &error);
    if (!encoded) abort();
    WriteFile(w.patch_path, container.data(), container.size());
  } else {
    WriteFile(w.patch_path, data + 1, size - 1);
  }
  unlink(w.streaming_path.c_str());
  unlink(w.memory_path.c_str());

  int detail = 0;
  std::string streaming_md5, memory_md5;
  const int streaming = kvx::patch::ApplyPatchStreaming(w.old_path, w.streaming_path, w.patch_path,
                                                        &detail, &streaming_md5);
  const int in_memory =
      kvx::patch::ApplyPatchInMemory(w.old_path, w.memory_path, w.patch_path, &memory_md5);
  if ((streaming == 0) != (in_memory == 0)) {
    std::fprintf(stderr, "appliers disagree: streaming %d (detail %d), in-memory %d\n", streaming,
                 detail, in_memory);
    abort();
  }
  if (streaming == 0) {
    std::string a, b;
    if (!ReadFile(w.streaming_path, &a) || !ReadFile(w.memory_path, &b) || a != b) {
      std::fprintf(stderr, "appliers produced different files\n");
      abort();
    }
    const std::string actual = kvx::patch::Md5OfBytes(a.data(), a.size());
    if (streaming_md5 != actual || memory_md5 != actual) {
      std::fprintf(stderr, "an applier reported another digest than its file's\n");
      abort();
    }
  }
  return 0;
}
