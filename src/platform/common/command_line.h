// A Windows command line from an argument list. Windows hands a program one
// string, and the program's C runtime (or CommandLineToArgvW) splits it
// again; these are the rules that make the split give back exactly the
// arguments that were joined. Pure text, so it is tested on every system.
#pragma once

#include <string>
#include <vector>

namespace kvx::platform::common {

// One argument after the first: as it is when it needs no quotes, else in
// double quotes with the backslashes before a quote (and before the closing
// quote) doubled and each quote escaped.
std::string QuoteCommandLineArgument(const std::string& argument);

// The whole command line: the program (argument 0, which the split reads
// without escapes: quoted when it holds a space or tab, and never holding a
// quote itself) and the arguments. False when the program holds a quote or
// any text holds a NUL, which no command line can carry.
bool BuildCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                      std::string* out);

}  // namespace kvx::platform::common
