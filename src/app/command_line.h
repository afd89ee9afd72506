// The launcher's command-line grammar. Parsing is a pure function of the
// argument vector, so every mode can be checked without starting anything.
#pragma once

#include <string>
#include <vector>

namespace kvx::app {

inline constexpr const char* kReplaceVerb = "replace";
inline constexpr const char* kMakeVersionVerb = "make_version";
inline constexpr const char* kMakeDependenceVersionVerb = "make_dependence_version";
inline constexpr const char* kSetLanguageVerb = "set_language";
inline constexpr const char* kSetPlatformVerb = "set_platform";

// Overrides live in fixed buffers of this many units, terminator included.
inline constexpr size_t kOverrideBufferUnits = 32;

enum class CommandMode {
  kNormalStart,            // possibly with overrides
  kReplace,                // finish a self-update, then delete the running copy
  kMakeVersion,            // write the launcher version map and exit
  kMakeDependenceVersion,  // write the dependence version map and exit
};

struct OverrideArgument {
  std::string value;  // at most kOverrideBufferUnits - 1 bytes, whole UTF-8 characters
  bool set = false;   // only for a non-empty argument
};

struct ParsedCommand {
  CommandMode mode = CommandMode::kNormalStart;
  // kReplace; any of them may be empty.
  std::string source;
  std::string destination;
  std::string program;
  // kMakeVersion, kMakeDependenceVersion; may be empty.
  std::string version;
  // kNormalStart.
  OverrideArgument language;
  OverrideArgument platform;
  OverrideArgument textRender;
};

// `arguments` holds the program path first, as in argv. The argument count
// selects the grammar and the verb must match exactly; anything else is a
// normal start without overrides.
ParsedCommand ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace kvx::app
