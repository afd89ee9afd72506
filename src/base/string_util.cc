/*
 * Splits, parses, compares and encodes strings byte by byte, independent of the locale. The three
 * integer parsers share one template, so they agree on what counts as a number. UTF-8 passes
 * through unharmed because the case and escape rules treat only ASCII specially and truncation
 * looks for character boundaries.
 */
#include "base/string_util.h"

#include <charconv>

namespace kvx::base {

// Yields one part more than there are separators: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part. `text` must not point into *parts, which is cleared first.
size_t Split(std::string_view text, char separator, std::vector<std::string>* parts) {
  parts->clear();
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts->emplace_back(text.substr(start));
      break;
    }
    parts->emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return parts->size();
}

namespace {

// The whole text must be a number in range for T: "12x", " 12" and, for int32_t, "2147483648" fail
// and leave *value alone. "+5" gives 5, but "+-5" keeps its plus and is rejected. A minus sign
// fails for unsigned types.
template <typename T>
bool ParseWhole(std::string_view text, T* value) {
  // from_chars rejects a leading '+'; accept it like strtol would.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  T parsed{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = parsed;
  return true;
}

}  // namespace

bool ParseInt64(std::string_view text, int64_t* value) { return ParseWhole(text, value); }
bool ParseInt32(std::string_view text, int32_t* value) { return ParseWhole(text, value); }
bool ParseUint64(std::string_view text, uint64_t* value) { return ParseWhole(text, value); }

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr() stops at the end of the text, so a text shorter than the prefix simply compares
  // unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first, or the subtraction would wrap around and substr() would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// `units` counts bytes including one for a terminator, so at most units - 1 are returned.
// "a\xC3\xA9" with 3 units starts at limit 2, finds a continuation byte there, steps back to 1 and
// returns "a"; with 4 units it fits whole.
std::string TruncateUtf8(const std::string& text, size_t units) {
  if (units == 0) return std::string();
  size_t limit = units - 1;
  if (text.size() <= limit) return text;
  // Step back over continuation bytes so no character is cut in half.
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return text.substr(0, limit);
}

// Works on bytes, so a multi-byte character becomes several escapes: with "/" in `keep`, "a
// b/\xC3\xA9" gives "a%20b/%C3%A9". A '%' is escaped too unless kept, so encoding twice changes
// the result.
std::string PercentEncode(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char ch : text) {
    // char may be signed; without the cast, bytes from 0x80 up could give a negative index into
    // kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || keep.find(ch) != std::string_view::npos) {
      encoded.push_back(ch);
      continue;
    }
    encoded.push_back('%');
    encoded.push_back(kHex[c >> 4]);
    encoded.push_back(kHex[c & 0x0F]);
  }
  return encoded;
}

}  // namespace kvx::base
