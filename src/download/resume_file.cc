/*
 * Converts between outstanding ranges and the JSON text of a resume file; reading and writing the
 * file itself is left to the caller. ParseResumeFile first checks the document as a whole, then
 * lets ReadRange judge each entry alone, so one bad entry costs only its own range.
 */
#include "download/resume_file.h"

#include <json/value.h>

#include <set>

#include "base/json_util.h"

namespace kvx::download {

std::string ResumeFilePath(const std::string& localPath) { return localPath + ".cfg"; }

namespace {

bool ReadRange(const Json::Value& element, int64_t size, SegmentRecord* range) {
  if (!element.isObject()) return false;
  int32_t index = 0;
  int64_t begin = 0;
  int64_t end = 0;
  if (!base::JsonToInt32(element["index"], &index) ||
      !base::JsonToNonNegativeInt64(element["begin"], &begin) ||
      !base::JsonToNonNegativeInt64(element["end"], &end)) {
    return false;
  }
  if (index < 0 || index >= SegmentCount(size)) return false;
  if (end < begin) return false;
  // For a file of 40000000 bytes, range 1 spans 33554432 to 39999999, so an end of 40000000 is
  // rejected.
  if (begin < SegmentFirstByte(index) || end > SegmentLastByte(index, size)) return false;
  *range = {index, begin, end};
  return true;
}

}  // namespace

ResumeVerdict ParseResumeFile(const std::string& text, const std::string& md5, int64_t size,
                              std::vector<SegmentRecord>* ranges) {
  ranges->clear();
  Json::Value root;
  if (!base::ParseJson(text, &root)) return ResumeVerdict::kIgnore;
  // JsonCpp does not allow looking up a key in an array or a plain value, so this check must
  // precede the lookups.
  if (!root.isObject()) return ResumeVerdict::kDiscard;
  const Json::Value& digest = root["md5"];
  const Json::Value& list = root["infoList"];
  if (!digest.isString() || digest.asString() != md5 || !list.isArray()) {
    return ResumeVerdict::kDiscard;
  }
  std::set<int> seen;
  for (const Json::Value& element : list) {
    SegmentRecord range;
    // The index is recorded only after the range passes, so a bad entry does not block a later
    // good one with the same index.
    if (ReadRange(element, size, &range) && seen.insert(range.index).second) {
      ranges->push_back(range);
    }
  }
  return ranges->empty() ? ResumeVerdict::kDiscard : ResumeVerdict::kResume;
}

std::string FormatResumeFile(const std::vector<SegmentRecord>& records, const std::string& md5) {
  Json::Value root(Json::objectValue);
  Json::Value& list = root["infoList"] = Json::Value(Json::arrayValue);
  for (const SegmentRecord& record : records) {
    Json::Value element(Json::objectValue);
    element["begin"] = Json::Int64(record.begin);
    element["end"] = Json::Int64(record.end);
    element["index"] = record.index;
    list.append(element);
  }
  root["md5"] = md5;
  return base::FormatJson(root);
}

}  // namespace kvx::download
