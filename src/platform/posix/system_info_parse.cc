/*
 * Extracts short display values from text the caller has already obtained, doing no file access of
 * its own. Both file parsers split the content into lines and return at the first matching key, so
 * later duplicates are ignored. Input that does not match gives an empty string, or zeros for the
 * version.
 */
#include "platform/posix/system_info_parse.h"

#include <vector>

#include "base/string_util.h"

namespace kvx::platform::posix {
namespace {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// os-release values follow shell quoting: "..." with backslash escapes of
// \ " $ `, '...' verbatim, or a bare word.
std::string UnquoteShellValue(const std::string& value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return value.substr(1, value.size() - 2);
  }
  // Anything without a matching pair of quotes, a lone quote included, comes back unchanged.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
  std::string out;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    char c = value[i];
    // The bound keeps the closing quote from being taken as escaped: in "a\" the backslash is the
    // last inner character and stays. A backslash before any other character is kept too.
    if (c == '\\' && i + 2 < value.size()) {
      char next = value[i + 1];
      if (next == '\\' || next == '"' || next == '$' || next == '`') {
        out += next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string VersionFromKernelRelease(const std::string& release) {
  std::string parts[3] = {"0", "0", "0"};
  size_t pos = 0;
  for (std::string& part : parts) {
    size_t start = pos;
    while (pos < release.size() && IsDigit(release[pos])) ++pos;
    // An empty part ends the scan and leaves the rest at "0": "6..1" gives "6.0.0".
    if (pos == start) break;
    // Leading zeros dropped so the parts read as numbers ("05" -> "5").
    size_t first = release.find_first_not_of('0', start);
    // An all-zero part has no nonzero digit before pos; npos, returned when the text ends in
    // zeros, also compares as >= pos.
    part = (first >= pos) ? "0" : release.substr(first, pos - first);
    if (pos >= release.size() || release[pos] != '.') break;
    ++pos;
  }
  return parts[0] + "." + parts[1] + "." + parts[2];
}

std::string PrettyNameFromOsRelease(const std::string& content) {
  std::vector<std::string> lines;
  base::Split(content, '\n', &lines);
  for (const std::string& raw : lines) {
    std::string line = Trim(raw);
    if (base::StartsWith(line, "PRETTY_NAME=")) {
      return UnquoteShellValue(line.substr(sizeof("PRETTY_NAME=") - 1));
    }
  }
  return {};
}

std::string ModelNameFromCpuInfo(const std::string& content) {
  std::vector<std::string> lines;
  base::Split(content, '\n', &lines);
  for (const std::string& line : lines) {
    size_t colon = line.find(':');
    // The key is trimmed because cpuinfo pads it with a tab before the colon.
    if (colon != std::string::npos && Trim(line.substr(0, colon)) == "model name") {
      return Trim(line.substr(colon + 1));
    }
  }
  return {};
}

}  // namespace kvx::platform::posix
