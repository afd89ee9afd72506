#include "patch/sparse_patch.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "patch/patch_container.h"

namespace kvx::patch {
namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

bool AllZero(const uint8_t* data, size_t size) {
  // Word-wise OR: the compiler turns it into wide vector loads.
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof(word));
    any |= word;
  }
  for (; i < size; ++i) any |= data[i];
  return any == 0;
}

}  // namespace

int SparsePatch::Read(std::FILE* file) {
  const int rc = ReadPatchContainerInPieces(file, [this](const uint8_t* data, size_t size) {
    try {
      return Append(data, size);
    } catch (const std::bad_alloc&) {
      return false;
    }
  });
  if (rc != container::kOk) return rc;
  try {
    if (page_fill_ > 0) EndPage();
  } catch (const std::bad_alloc&) {
    return container::kInflateFailed;
  }
  return rc;
}

bool SparsePatch::Append(const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t take = size;
    if (size_ < kPatchHeaderSize) {
      take = std::min<size_t>(size, kPatchHeaderSize - size_);
      std::memcpy(header_bytes_ + size_, data, take);
      if (size_ + take == kPatchHeaderSize) {
        header_status_ = ParsePatchHeader(header_bytes_, kPatchHeaderSize, &header_);
        if (header_status_ == HeaderStatus::kOk) {
          control_end_ = kPatchHeaderSize + static_cast<uint64_t>(header_.control_length);
          diff_end_ = SaturatingAdd(control_end_, static_cast<uint64_t>(header_.diff_length));
        }
      }
    } else if (header_status_ != HeaderStatus::kOk) {
      // The patch is refused for its header; only its length is checked.
    } else if (size_ < control_end_) {
      take = static_cast<size_t>(std::min<uint64_t>(size, control_end_ - size_));
      control_.insert(control_.end(), data, data + take);
    } else if (size_ < diff_end_) {
      take = static_cast<size_t>(std::min<uint64_t>(size, diff_end_ - size_));
      AppendDiff(data, take);
    } else {
      extra_.insert(extra_.end(), data, data + take);
    }
    data += take;
    size -= take;
    size_ += take;
  }
  return true;
}

void SparsePatch::AppendDiff(const uint8_t* data, size_t size) {
  diff_bytes_ += size;
  while (size > 0) {
    const size_t take = std::min(size, kSparsePageSize - page_fill_);
    if (!page_ && !AllZero(data, take)) {
      // Value-initialised: the bytes before this piece were zero.
      page_.reset(new uint8_t[kSparsePageSize]());
    }
    if (page_) std::memcpy(page_.get() + page_fill_, data, take);
    page_fill_ += take;
    data += take;
    size -= take;
    if (page_fill_ == kSparsePageSize) EndPage();
  }
}

void SparsePatch::EndPage() {
  pages_.push_back(std::move(page_));
  page_.reset();
  page_fill_ = 0;
}

size_t SparsePatch::DiffMemory() const {
  size_t pages = 0;
  for (const auto& page : pages_) pages += page ? 1 : 0;
  return pages * kSparsePageSize;
}

void SparsePatch::CopyOut(uint64_t offset, uint8_t* out, size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    const uint64_t at = offset + i;
    if (at < control_end_) {
      out[i] = control_[at - kPatchHeaderSize];
    } else if (at < diff_end_) {
      const uint64_t in_diff = at - control_end_;
      const auto& page = pages_[in_diff / kSparsePageSize];
      out[i] = page ? page[in_diff % kSparsePageSize] : 0;
    } else {
      out[i] = extra_[at - diff_end_];
    }
  }
}

// Like the original applier, control values are bounded by the end of the
// patch, not of the control block.
bool SparsePatch::NextTriple(ControlTriple* triple) {
  if (control_pos_ > size_ || size_ - control_pos_ < kControlTripleSize) return false;
  uint8_t at[kControlTripleSize];
  if (control_pos_ + kControlTripleSize <= control_end_) {
    std::memcpy(at, control_.data() + (control_pos_ - kPatchHeaderSize), sizeof(at));
  } else {
    CopyOut(control_pos_, at, sizeof(at));
  }
  triple->diff_count = ReadPatchNumber(at);
  triple->extra_count = ReadPatchNumber(at + kPatchNumberSize);
  triple->old_seek = ReadPatchNumber(at + 2 * kPatchNumberSize);
  control_pos_ += kControlTripleSize;
  return true;
}

bool SparsePatch::TakeDiff(size_t max, DiffPiece* piece) {
  if (DiffLeft() == 0 || max == 0) return false;
  const size_t in_page = static_cast<size_t>(diff_taken_ % kSparsePageSize);
  const size_t size = static_cast<size_t>(
      std::min<uint64_t>({max, kSparsePageSize - in_page, DiffLeft()}));
  const auto& page = pages_[diff_taken_ / kSparsePageSize];
  piece->data = page ? page.get() + in_page : nullptr;
  piece->size = size;
  diff_taken_ += size;
  return true;
}

const uint8_t* SparsePatch::TakeExtra(size_t count) {
  if (extra_pos_ > extra_.size() || extra_.size() - extra_pos_ < count) return nullptr;
  const uint8_t* at = extra_.data() + extra_pos_;
  extra_pos_ += count;
  return at;
}

}  // namespace kvx::patch
