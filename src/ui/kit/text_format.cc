/*
 * Walks a printf-style format from left to right, either listing its placeholders or replacing
 * each with the next argument's text. Both public functions step over "%%" first and then share
 * PlaceholderLength, so they agree on what counts as a placeholder.
 */
#include "ui/kit/text_format.h"

#include <cstring>

namespace kvx::ui::kit {

namespace {

// Length of the placeholder starting at format[at] (which is '%'), or 0 when
// the text there is not a complete placeholder.
size_t PlaceholderLength(std::string_view format, size_t at) {
  // For "%5.2f" the steps pass '5', '.' and '2', accept 'f' and return 5.
  size_t i = at + 1;
  while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
  while (i < format.size() && (format[i] >= '0' && format[i] <= '9')) ++i;
  if (i < format.size() && format[i] == '.') {
    ++i;
    while (i < format.size() && (format[i] >= '0' && format[i] <= '9')) ++i;
  }
  while (i < format.size() && std::strchr("hlLqjzt", format[i]) != nullptr) ++i;
  if (i < format.size() && std::strchr("diouxXeEfgGcspS", format[i]) != nullptr) {
    return i + 1 - at;
  }
  return 0;
}

}  // namespace

std::vector<std::string> Placeholders(std::string_view format) {
  std::vector<std::string> found;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    const size_t length = PlaceholderLength(format, i);
    if (length == 0) continue;
    found.emplace_back(format.substr(i, length));
    i += length - 1;
  }
  return found;
}

std::string FormatText(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    const size_t length = PlaceholderLength(format, i);
    // A '%' that starts no placeholder is copied, and the text after it is scanned as usual.
    if (length == 0) {
      out += '%';
      continue;
    }
    if (next < args.size()) out += args[next];
    // The count moves on even when no argument was left; inserted text is not scanned for '%'.
    ++next;
    i += length - 1;
  }
  return out;
}

}  // namespace kvx::ui::kit
