/*
 * Looks up, removes and measures the outstanding ranges of one file.
 */
#include "download/download_task.h"

#include <algorithm>

namespace kvx::download {

SegmentRecord* FileEntry::Find(int index) {
  for (SegmentRecord& range : ranges) {
    if (range.index == index) return &range;
  }
  return nullptr;
}

void FileEntry::Remove(int index) {
  std::erase_if(ranges, [index](const SegmentRecord& range) { return range.index == index; });
}

// A range's begin is its next offset to write, so with size 100 and incomplete ranges at 40 and 70
// the result is 40.
int64_t FileEntry::FinalBytes() const {
  int64_t final = size;
  for (const SegmentRecord& range : ranges) {
    if (!range.Complete()) final = std::min(final, range.begin);
  }
  return final;
}

bool FileEntry::OthersIncomplete(int index) const {
  return std::any_of(ranges.begin(), ranges.end(), [index](const SegmentRecord& range) {
    return range.index != index && !range.Complete();
  });
}

}  // namespace kvx::download
