/*
 * Joins a program and its arguments into one command line. BuildCommandLine puts down the program
 * under its own rule, then passes each argument through QuoteCommandLineArgument after a space.
 * The output is written only after every text has passed its check.
 */
#include "platform/common/command_line.h"

#include <utility>

namespace kvx::platform::common {

std::string QuoteCommandLineArgument(const std::string& argument) {
  // An empty argument needs its pair of quotes, or the split would lose it.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are plain text unless a quote follows them.
    if (c == '"') backslashes = backslashes * 2 + 1;
    // One backslash before a quote becomes 1 * 2 + 1 = 3, the last of which escapes the quote;
    // before another character the count is unchanged.
    out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote follows: the trailing backslashes must not escape it.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

bool BuildCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                      std::string* out) {
  // The length 2 keeps the NUL in the search set; a plain literal would end at it.
  if (program.empty() || program.find_first_of(std::string("\"\0", 2)) != std::string::npos) {
    return false;
  }
  std::string line =
      program.find_first_of(" \t") == std::string::npos ? program : "\"" + program + "\"";
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return false;
    line += ' ';
    line += QuoteCommandLineArgument(argument);
  }
  *out = std::move(line);
  return true;
}

}  // namespace kvx::platform::common
