#include "patch/bsdiff_scan.h"

#include <algorithm>

namespace kvx::patch {
namespace {

// The longest matches at the positions the scan asks for, found ahead in
// batches (SuffixIndex::LongestMatches). Where the new data matches badly
// the scan asks for every position in turn, and a batch answers many of
// them for little more than the memory latency of one; after a jump (a
// match taken) the batch starts at one position again and doubles while
// the scan keeps asking for the next position, so a jump wastes at most the
// searches of one batch beyond what was used.
//
// Two kinds of position are answered without a search. Those whose first
// WindowFilter::kWindow bytes the old data lacks get kShortMatch, which
// says only that no match there reaches kWindow bytes. And inside the
// first half of a long match found earlier, the answer is that match,
// shifted: a longer one starting there is rare in compiled code, and when
// there is one, it is found a few positions later and the scan's backward
// extension wins back the bytes it skipped.
class MatchLookahead {
 public:
  static constexpr SuffixMatch kShortMatch{-1, -1};

  MatchLookahead(const SuffixIndex& index, const uint8_t* data, int64_t size)
      : index_(index), filter_(index.filter()), data_(data), size_(size) {}

  SuffixMatch At(int64_t position) {
    if (position >= begin_ && position < end_) return matches_[position - begin_];
    const bool next = position == end_;
    batch_ = next ? std::min<int64_t>(batch_ * 2, SuffixIndex::kMaxBatch) : 1;
    begin_ = position;
    Fill();
    return matches_[0];
  }

 private:
  // At most this many positions are answered at once; a batch of searches
  // ends earlier when it is full.
  static constexpr int64_t kSpan = 4 * SuffixIndex::kMaxBatch;
  static constexpr int64_t kPrefetchAhead = 16;
  static constexpr int64_t kShiftedSeedLength = 2 * WindowFilter::kWindow;

  bool Filtered(int64_t position) const {
    return size_ - position >= static_cast<int64_t>(WindowFilter::kWindow) &&
           !filter_.MayOccur(data_ + position);
  }

  void Fill() {
    const int64_t span = std::min(kSpan, size_ - begin_);
    const int64_t windows = std::max<int64_t>(
        0, std::min(span, size_ - begin_ - static_cast<int64_t>(WindowFilter::kWindow) + 1));
    for (int64_t i = 0; i < std::min(kPrefetchAhead, windows); ++i) {
      filter_.Prefetch(data_ + begin_ + i);
    }
    uint32_t offsets[SuffixIndex::kMaxBatch];
    size_t searched = 0;
    int64_t i = 0;
    for (; i < span && static_cast<int64_t>(searched) < batch_; ++i) {
      if (i + kPrefetchAhead < windows) filter_.Prefetch(data_ + begin_ + i + kPrefetchAhead);
      const int64_t at = begin_ + i;
      if (at < seed_reach_) {
        matches_[i] = {seed_.position + (at - seed_at_), seed_.length - (at - seed_at_)};
      } else if (Filtered(at)) {
        matches_[i] = kShortMatch;
      } else {
        offsets[searched++] = static_cast<uint32_t>(i);
      }
    }
    end_ = begin_ + i;
    SuffixMatch found[SuffixIndex::kMaxBatch];
    index_.LongestMatches(data_ + begin_, static_cast<size_t>(size_ - begin_), offsets, searched,
                          found);
    for (size_t k = 0; k < searched; ++k) {
      matches_[offsets[k]] = found[k];
      const int64_t at = begin_ + offsets[k];
      if (found[k].length >= kShiftedSeedLength && at + found[k].length / 2 > seed_reach_) {
        seed_ = found[k];
        seed_at_ = at;
        seed_reach_ = at + found[k].length / 2;
      }
    }
  }

  const SuffixIndex& index_;
  const WindowFilter& filter_;
  const uint8_t* data_;
  int64_t size_;
  int64_t begin_ = 0;
  int64_t end_ = 0;
  int64_t batch_ = 1;
  SuffixMatch matches_[kSpan];
  // The long match that answers positions up to seed_reach_.
  SuffixMatch seed_;
  int64_t seed_at_ = 0;
  int64_t seed_reach_ = 0;
};

// How many bytes more than the previous alignment a seed must explain to
// start a new triple. A triple costs 24 bytes of control block (about six
// once deflated); on a rebuilt 280 MB executable, 16 gave a patch 6 %
// smaller than bsdiff's classic 8, and 12 or 24 were both worse than 16.
constexpr int64_t kNewTripleGain = 16;

// Scan state of one segment. Positions in the new data are relative to the
// segment start; positions in the old data are absolute.
class SegmentScanner {
 public:
  SegmentScanner(std::span<const uint8_t> oldData, const uint8_t* newData, int64_t newSize,
                 const SuffixIndex& index, ScanOutput* output)
      : old_(oldData.data()),
        old_size_(static_cast<int64_t>(oldData.size())),
        new_(newData),
        new_size_(newSize),
        matches_(index, newData, newSize),
        out_(output) {}

  void Run(std::atomic<int64_t>* progress);

 private:
  // Whether new[at] equals the old byte at the current alignment.
  bool MatchesAtOffset(int64_t at) const {
    const int64_t oldAt = at + last_offset_;
    return oldAt >= 0 && oldAt < old_size_ && old_[oldAt] == new_[at];
  }
  SuffixMatch MatchAt(int64_t at);
  int64_t ForwardExtension() const;
  int64_t BackwardExtension() const;
  void Emit();

  const uint8_t* old_;
  int64_t old_size_;
  const uint8_t* new_;
  int64_t new_size_;
  MatchLookahead matches_;
  ScanOutput* out_;

  int64_t scan_ = 0;
  int64_t length_ = 0;     // length of the current exact seed
  int64_t position_ = 0;   // old position of that seed
  int64_t last_scan_ = 0;  // new position where the pending region starts
  int64_t last_position_ = 0;
  int64_t last_offset_ = 0;  // old - new alignment of the previous match
};

// The longest match at `at`, or where the filter shows it to be shorter
// than a window, the exact match at the current alignment instead (at
// least as long as any such match there that is explained by the current
// alignment, and never long enough to start a triple: the scan then either
// steps over it or goes on to the next position, as it would have done
// for any short match).
SuffixMatch SegmentScanner::MatchAt(int64_t at) {
  const SuffixMatch match = matches_.At(at);
  if (match.length >= 0) return match;
  const int64_t oldAt = at + last_offset_;
  if (oldAt < 0 || oldAt >= old_size_) return {0, 0};
  const auto limit = static_cast<size_t>(std::min(old_size_ - oldAt, new_size_ - at));
  return {oldAt, static_cast<int64_t>(MatchLength(old_ + oldAt, new_ + at, limit))};
}

// How far the previous match extends forwards from last_scan: the length
// with the best score (2 * equal bytes - length).
int64_t SegmentScanner::ForwardExtension() const {
  int64_t equal = 0, bestScore = 0, bestLength = 0;
  for (int64_t i = 0; last_scan_ + i < scan_ && last_position_ + i < old_size_;) {
    if (old_[last_position_ + i] == new_[last_scan_ + i]) ++equal;
    ++i;
    if (equal * 2 - i > bestScore * 2 - bestLength) {
      bestScore = equal;
      bestLength = i;
    }
  }
  return bestLength;
}

// How far the new seed extends backwards from scan, scored the same way.
int64_t SegmentScanner::BackwardExtension() const {
  if (scan_ >= new_size_) return 0;
  int64_t equal = 0, bestScore = 0, bestLength = 0;
  for (int64_t i = 1; scan_ >= last_scan_ + i && position_ >= i; ++i) {
    if (old_[position_ - i] == new_[scan_ - i]) ++equal;
    if (equal * 2 - i > bestScore * 2 - bestLength) {
      bestScore = equal;
      bestLength = i;
    }
  }
  return bestLength;
}

void SegmentScanner::Emit() {
  int64_t forward = ForwardExtension();
  int64_t backward = BackwardExtension();
  // Where the extensions overlap, split them at the point that keeps the
  // most equal bytes.
  if (last_scan_ + forward > scan_ - backward) {
    const int64_t overlap = (last_scan_ + forward) - (scan_ - backward);
    int64_t score = 0, bestScore = 0, split = 0;
    for (int64_t i = 0; i < overlap; ++i) {
      if (new_[last_scan_ + forward - overlap + i] ==
          old_[last_position_ + forward - overlap + i]) {
        ++score;
      }
      if (new_[scan_ - backward + i] == old_[position_ - backward + i]) --score;
      if (score > bestScore) {
        bestScore = score;
        split = i + 1;
      }
    }
    forward += split - overlap;
    backward -= split;
  }

  const uint8_t* newFrom = new_ + last_scan_;
  const uint8_t* oldFrom = old_ + last_position_;
  const size_t diffStart = out_->diff.size();
  out_->diff.resize(diffStart + static_cast<size_t>(forward));
  uint8_t* diff = out_->diff.data() + diffStart;
  for (int64_t i = 0; i < forward; ++i) diff[i] = static_cast<uint8_t>(newFrom[i] - oldFrom[i]);
  const int64_t extraLength = (scan_ - backward) - (last_scan_ + forward);
  out_->extra.insert(out_->extra.end(), newFrom + forward, newFrom + forward + extraLength);

  ControlTriple triple;
  triple.diffCount = forward;
  triple.extraCount = extraLength;
  triple.oldSeek = (position_ - backward) - (last_position_ + forward);
  out_->triples.push_back(triple);

  last_scan_ = scan_ - backward;
  last_position_ = position_ - backward;
  last_offset_ = position_ - scan_;
}

void SegmentScanner::Run(std::atomic<int64_t>* progress) {
  int64_t reported = 0;
  while (scan_ < new_size_) {
    int64_t oldScore = 0;
    int64_t counted = scan_ += length_;
    for (; scan_ < new_size_; ++scan_) {
      const SuffixMatch match = MatchAt(scan_);
      length_ = match.length;
      position_ = match.position;
      // Bytes of the seed's span that the previous alignment already
      // explains; a seed is worth a new triple only if it beats them.
      for (; counted < scan_ + length_; ++counted) {
        if (MatchesAtOffset(counted)) ++oldScore;
      }
      if ((length_ == oldScore && length_ != 0) || length_ > oldScore + kNewTripleGain) break;
      if (MatchesAtOffset(scan_)) --oldScore;
    }
    if (length_ != oldScore || scan_ == new_size_) Emit();
    if (scan_ - reported >= (int64_t{1} << 20)) {
      progress->fetch_add(scan_ - reported, std::memory_order_relaxed);
      reported = scan_;
    }
  }
  progress->fetch_add(new_size_ - reported, std::memory_order_relaxed);
}

}  // namespace

void ScanSegment(std::span<const uint8_t> oldData, std::span<const uint8_t> newData, size_t begin,
                 size_t end, const SuffixIndex& index, std::atomic<int64_t>* progress,
                 ScanOutput* output) {
  output->triples.clear();
  output->diff.clear();
  output->extra.clear();
  if (end <= begin) return;
  output->diff.reserve(end - begin);  // the diff block never exceeds the segment
  SegmentScanner scanner(oldData, newData.data() + begin, static_cast<int64_t>(end - begin), index,
                         output);
  scanner.Run(progress);
  // Leave the old position at 0 for the next segment: o after the last
  // triple is its start position + x + z.
  int64_t oldPosition = 0;
  for (const ControlTriple& triple : output->triples) {
    oldPosition += triple.diffCount + triple.oldSeek;
  }
  output->triples.back().oldSeek -= oldPosition;
}

}  // namespace kvx::patch
