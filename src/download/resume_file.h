// The resume file beside a file being downloaded: the target's path with
// ".cfg" appended, a tab-indented JSON object
//
//   { "infoList": [ { "begin": <next offset>, "end": <last offset>,
//                     "index": <range number> }, ... ],
//     "md5": "<expected digest of the whole file>" }
//
// listing the ranges that were still outstanding at the last save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/segment_plan.h"

namespace kvx::download {

std::string ResumeFilePath(const std::string& localPath);

enum class ResumeVerdict {
  // The text is not JSON: nothing to resume, and nothing is deleted.
  kIgnore,
  // JSON, but for another digest or without a usable range: the target and
  // the resume file are stale and must go.
  kDiscard,
  // At least one range to continue.
  kResume,
};

// Reads the ranges of a resume file written for a file of `size` bytes with
// digest `md5`. Every value is checked before use: a range is taken only
// when its index is one of the file's ranges, 0 <= begin <= end, and both
// lie inside that range's bytes; an index seen before is skipped. Ranges
// that fail (including begin > end, a completed range) are skipped.
ResumeVerdict ParseResumeFile(const std::string& text, const std::string& md5, int64_t size,
                              std::vector<SegmentRecord>* ranges);

std::string FormatResumeFile(const std::vector<SegmentRecord>& records, const std::string& md5);

}  // namespace kvx::download
