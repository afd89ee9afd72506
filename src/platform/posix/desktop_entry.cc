/*
 * Converts a program path to a desktop entry Exec value and back, and collects the keys of the
 * entry's main group. Exec quoting is nested inside the file's string escapes, so the splitter
 * removes the string escapes before it looks at quotes. The group reader returns values still
 * escaped, which is the form the splitter expects.
 */
#include "platform/posix/desktop_entry.h"

#include "base/string_util.h"

namespace kvx::platform::posix {
namespace {

bool IsEscapedInQuotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string EscapeDesktopString(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeDesktopString(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // Not a string escape: leave it for the Exec quoting rules.
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

std::string ExecValueForProgram(const std::string& program) {
  // Quote first, then apply the string escapes: the format reads them in the
  // opposite order. '%' starts a field code everywhere, quoted or not.
  std::string quoted = "\"";
  for (char c : program) {
    // The path /a$b becomes "/a\$b" here and "/a\\$b" after the string escapes; 50% becomes
    // "50%%".
    if (IsEscapedInQuotes(c)) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return EscapeDesktopString(quoted);
}

bool SplitExecValue(const std::string& value, std::vector<std::string>* arguments) {
  arguments->clear();
  std::string text = UnescapeDesktopString(value);
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Tested before the quote state because a doubled percent stands for one both inside and
    // outside quotes. A single % falls through and is kept as an ordinary character.
    if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      current += '%';
      inArgument = true;
      ++i;
    } else if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < text.size() && IsEscapedInQuotes(text[i + 1])) {
        current += text[++i];
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inArgument) arguments->push_back(current);
      current.clear();
      inArgument = false;
    } else if (c == '"') {
      quoted = true;
      // Set by the quote itself, so "" yields an empty argument instead of vanishing.
      inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  // Arguments completed before the open quote stay in the list, so the result must be checked
  // before the list is used.
  if (quoted) return false;
  if (inArgument) arguments->push_back(current);
  return true;
}

std::map<std::string, std::string> ReadDesktopEntryGroup(const std::string& content) {
  std::map<std::string, std::string> keys;
  std::vector<std::string> lines;
  base::Split(content, '\n', &lines);
  bool inGroup = false;
  for (const std::string& raw : lines) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Another header ends the group and a repeated [Desktop Entry] resumes it; keys ahead of the
      // first header are skipped.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    // Only the first '=' separates, so A=b=c gives key A with value b=c.
    size_t equals = line.find('=');
    if (!inGroup || equals == std::string::npos) continue;
    std::string key = Trim(line.substr(0, equals));
    // Leading spaces of a value are not part of it; \s keeps a wanted one.
    keys.emplace(key, Trim(line.substr(equals + 1)));
  }
  return keys;
}

}  // namespace kvx::platform::posix
