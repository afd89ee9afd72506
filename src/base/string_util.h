#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::base {

// Splits at every occurrence of `separator`; "a__b" gives {"a", "", "b"}, an
// empty text gives {""}. Returns the number of parts.
size_t Split(std::string_view text, char separator, std::vector<std::string>* parts);

// Strict decimal parsers: optional sign (ParseInt only), digits, nothing else.
bool ParseInt64(std::string_view text, int64_t* value);
bool ParseInt32(std::string_view text, int32_t* value);
bool ParseUint64(std::string_view text, uint64_t* value);

std::string ToLowerAscii(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Percent-encoding (RFC 3986): letters, digits, "-", ".", "_", "~" and the
// characters of `keep` stay; every other byte becomes %XX (upper-case hex).
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// Copies at most `units - 1` bytes, cut back to a whole UTF-8 character: the
// contents of a fixed buffer of `units` units with its terminator.
std::string TruncateUtf8(const std::string& text, size_t units);

}  // namespace kvx::base
