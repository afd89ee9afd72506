/*
 * Parses "KEY = value" lines into a map and answers lookups in it. Load replaces the whole map, so
 * an Overwrite has to come after the Load it is meant to change.
 */
#include "ui/kit/string_table.h"

namespace kvx::ui::kit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The spaces are part of the separator: "KEY=value" has none and is skipped.
constexpr std::string_view kSeparator = " = ";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::map<std::string, std::string> ParseStringTable(std::string_view text) {
  std::map<std::string, std::string> entries;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed; the text then becomes empty and the loop
    // ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    const size_t separator = line.find(kSeparator);
    if (separator == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, separator));
    if (key.empty()) continue;
    // "A = b = c" gives key "A" and value "b = c". The value is not trimmed, so spaces after the
    // separator are kept.
    entries[std::string(key)] = std::string(line.substr(separator + kSeparator.size()));
  }
  return entries;
}

void StringTable::Load(std::string_view text) { entries_ = ParseStringTable(text); }

void StringTable::Clear() { entries_.clear(); }

const std::string& StringTable::Get(const std::string& id) const {
  // Gives a missing id something lasting to refer to. A reference to a found value holds only
  // until the entry is replaced or cleared.
  static const std::string kEmpty;
  const auto found = entries_.find(id);
  return found == entries_.end() ? kEmpty : found->second;
}

bool StringTable::Has(const std::string& id) const { return entries_.count(id) != 0; }

void StringTable::Overwrite(const std::string& id, const std::string& value) {
  entries_[id] = value;
}

}  // namespace kvx::ui::kit
