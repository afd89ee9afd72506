// The in-memory applier: old file, new file and patch all in memory. Its
// only report is the line it prints for a failure.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "patch/background_md5.h"
#include "patch/background_populate.h"
#include "patch/patch_apply.h"
#include "patch/patch_container.h"
#include "patch/patch_file.h"
#include "patch/patch_format.h"
#include "patch/patch_reader.h"

namespace kvx::patch {
namespace {

struct Bytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

bool ReadWholeOldFile(const std::string& path, Bytes* out) {
  PatchFile file = PatchFile::OpenForRead(path);
  const int64_t size = file.Size();
  if (!file.valid() || size < 0) return false;
  out->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
  if (!out->data) return false;
  out->size = static_cast<size_t>(size);
  BackgroundPopulate populate(out->data.get(), out->size);
  return file.Read(out->data.get(), out->size) == out->size;
}

// new[p + i] = diff[i] + old[o + i] where the old byte exists, else diff[i].
void AddOld(uint8_t* out, const uint8_t* diff, size_t count, int64_t oldPosition,
            const Bytes& old) {
  std::memcpy(out, diff, count);
  const int64_t low = std::max<int64_t>(oldPosition, 0);
  const int64_t high =
      std::min<int64_t>(oldPosition + static_cast<int64_t>(count), static_cast<int64_t>(old.size));
  if (low >= high) return;
  uint8_t* target = out + (low - oldPosition);
  const uint8_t* source = old.data.get() + low;
  const size_t covered = static_cast<size_t>(high - low);
  for (size_t i = 0; i < covered; ++i) target[i] = static_cast<uint8_t>(target[i] + source[i]);
}

// Applies every triple into `out` (new_size bytes); false on a corrupt patch.
bool ApplyTriples(PatchReader* reader, int64_t newSize, const Bytes& old, uint8_t* out) {
  int64_t newPosition = 0;
  int64_t oldPosition = 0;
  while (newPosition < newSize) {
    ControlTriple triple;
    if (!reader->NextTriple(&triple)) return false;
    if (triple.diffCount < 0 || triple.extraCount < 0 || newPosition + triple.diffCount > newSize) {
      return false;
    }
    const uint8_t* diff = reader->TakeDiff(static_cast<size_t>(triple.diffCount));
    if (diff == nullptr) return false;
    AddOld(out + newPosition, diff, static_cast<size_t>(triple.diffCount), oldPosition, old);
    newPosition += triple.diffCount;
    oldPosition += triple.diffCount;
    if (newPosition + triple.extraCount > newSize) return false;
    const uint8_t* extra = reader->TakeExtra(static_cast<size_t>(triple.extraCount));
    if (extra == nullptr) return false;
    std::memcpy(out + newPosition, extra, static_cast<size_t>(triple.extraCount));
    newPosition += triple.extraCount;
    oldPosition += triple.oldSeek;
  }
  return true;
}

// ApplyTriples with the output's page faults taken on a second core.
bool ApplyNewFile(PatchReader* reader, int64_t newSize, const Bytes& old, uint8_t* out) {
  BackgroundPopulate populate(out, static_cast<size_t>(newSize));
  return ApplyTriples(reader, newSize, old, out);
}

// The digest is fed blocks of this size and works on one while the next is
// written.
constexpr size_t kDigestBlock = size_t{1} << 20;

// Writes `size` bytes a digest block at a time (the file writes them in
// kWritePiece pieces); *written counts the bytes the file took.
bool WriteBlocks(PatchFile* file, const uint8_t* data, size_t size, BackgroundMd5* digest,
                 size_t* written) {
  *written = 0;
  while (*written < size) {
    const size_t block = std::min(kDigestBlock, size - *written);
    if (digest != nullptr) digest->Add(data + *written, block);
    if (!file->Write(data + *written, block)) return false;
    *written += block;
  }
  return true;
}

int WriteNewFile(const std::string& path, const uint8_t* data, size_t size, std::string* newMd5) {
  PatchFile file = PatchFile::CreateAlways(path);
  if (!file.valid()) {
    std::printf("failed to write new file: %s\n", path.c_str());
    return -1;
  }
  std::unique_ptr<BackgroundMd5> digest;
  if (newMd5 != nullptr) digest = std::make_unique<BackgroundMd5>();
  size_t written = 0;
  WriteBlocks(&file, data, size, digest.get(), &written);
  const bool writeError = file.error();
  const bool closed = file.Close();
  if (written != size && !writeError) {
    std::printf("failed to write to new file: %s, diff size(%u:%u)\n", path.c_str(),
                static_cast<unsigned>(written), static_cast<unsigned>(size));
    return -1;
  }
  if (writeError || !closed) {
    std::printf("failed to write to new file: %s\n", path.c_str());
    return -1;
  }
  if (digest) *newMd5 = digest->Finish();
  return 0;
}

}  // namespace

int ApplyPatchInMemory(const std::string& oldPath, const std::string& newPath,
                       const std::string& patchPath, std::string* newMd5) {
  PatchBuffer patch;
  {
    StdioFile patchFile = OpenPatchStream(patchPath);
    if (!patchFile || ReadPatchContainer(patchFile.get(), &patch) <= 0) return -1;
  }
  PatchHeader header;
  switch (ParsePatchHeader(patch.data(), patch.size, &header)) {
    case HeaderStatus::kOk:
      break;
    case HeaderStatus::kTooShort:
      std::printf("fread(%s)\n", patchPath.c_str());
      return -1;
    case HeaderStatus::kBadMagic:
    case HeaderStatus::kNegative:
      std::printf("Corrupt patch\n");
      return -1;
  }
  Bytes old;
  if (!ReadWholeOldFile(oldPath, &old)) {
    std::printf("old file: %s\n", oldPath.c_str());
    return -1;
  }
  PatchReader reader(patch.data(), patch.size, header);
  // Every new byte comes from the diff or the extra block; a larger N can
  // only fail, so it must not decide an allocation.
  const bool sizePossible = static_cast<uint64_t>(header.newSize) <= reader.PayloadBytes();
  std::unique_ptr<uint8_t[]> out;
  if (sizePossible) {
    out.reset(new (std::nothrow) uint8_t[static_cast<size_t>(header.newSize) + 1]);
    if (!out) {
      std::printf("Failed to allocate memory for new\n");
      return -1;
    }
  }
  bool applied = false;
  if (!reader.HasControlBlock()) {
    std::printf("fseeko(%s, %lld)\n", "patchfile",
                static_cast<long long>(kPatchHeaderSize + header.controlLength));
  } else if (!reader.HasDiffBlock()) {
    std::printf(
        "fseeko(%s, %lld)\n", "patchfile",
        static_cast<long long>(kPatchHeaderSize + header.controlLength + header.diffLength));
  } else if (!sizePossible || !ApplyNewFile(&reader, header.newSize, old, out.get())) {
    std::printf("Corrupt patch\n");
  } else {
    applied = true;
  }
  if (!applied) {
    std::printf("bapatch failed:\n");
    return -1;
  }
  return WriteNewFile(newPath, out.get(), static_cast<size_t>(header.newSize), newMd5);
}

}  // namespace kvx::patch
