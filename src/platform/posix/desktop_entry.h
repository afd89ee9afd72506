// Reading and writing the few parts of freedesktop.org desktop entry files
// that autostart entries need: string escapes and the Exec= quoting rules.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kvx::platform::posix {

// Applies the key-file string escapes (\\, \n, \t, \r) so any text can be
// stored on one line.
std::string EscapeDesktopString(const std::string& text);

// The Exec= value that runs `program` with no arguments: the path in double
// quotes with its reserved characters escaped, so spaces and shell
// characters in the path stay part of it.
std::string ExecValueForProgram(const std::string& program);

// Splits an Exec= value, as it stands in the file, into its arguments.
// False when a quote is left open.
bool SplitExecValue(const std::string& value, std::vector<std::string>* arguments);

// Undoes EscapeDesktopString (\s is read as a space, as the format allows).
std::string UnescapeDesktopString(const std::string& text);

// The keys of the [Desktop Entry] group with their raw values; the first of
// duplicated keys wins.
std::map<std::string, std::string> ReadDesktopEntryGroup(const std::string& content);

}  // namespace kvx::platform::posix
