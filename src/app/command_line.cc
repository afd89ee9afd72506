/*
 * Picks one of three small parsers by the argument count, which includes the program path:
 * `set_language en` arrives as three arguments. Each parser starts from a default ParsedCommand
 * and fills it only when the verb matches, so an unknown verb falls through to a normal start.
 */
#include "app/command_line.h"

#include "base/string_util.h"

namespace kvx::app {

namespace {

// An empty argument comes back with `set` false, so callers can store the result without a test of
// their own.
OverrideArgument MakeOverride(const std::string& argument) {
  OverrideArgument result;
  if (argument.empty()) return result;
  result.value = base::TruncateUtf8(argument, kOverrideBufferUnits);
  result.set = true;
  return result;
}

// Reads up to index 4, so it may be called only with five arguments.
ParsedCommand ParseFiveArguments(const std::vector<std::string>& arguments) {
  ParsedCommand command;
  if (arguments[1] == kReplaceVerb) {
    command.mode = CommandMode::kReplace;
    command.source = arguments[2];
    command.destination = arguments[3];
    command.program = arguments[4];
  }
  return command;
}

ParsedCommand ParseThreeArguments(const std::vector<std::string>& arguments) {
  ParsedCommand command;
  const std::string& verb = arguments[1];
  if (verb == kMakeVersionVerb) {
    command.mode = CommandMode::kMakeVersion;
    command.version = arguments[2];
  } else if (verb == kMakeDependenceVersionVerb) {
    command.mode = CommandMode::kMakeDependenceVersion;
    command.version = arguments[2];
  } else if (verb == kSetLanguageVerb) {
    // The mode stays kNormalStart: overrides accompany a start and do not replace it.
    command.language = MakeOverride(arguments[2]);
  } else if (verb == kSetPlatformVerb) {
    command.platform = MakeOverride(arguments[2]);
  }
  return command;
}

// Each override stands alone: an empty language with a non-empty third value sets only
// `textRender`.
ParsedCommand ParseFourArguments(const std::vector<std::string>& arguments) {
  ParsedCommand command;
  if (arguments[1] == kSetLanguageVerb) {
    command.language = MakeOverride(arguments[2]);
    command.textRender = MakeOverride(arguments[3]);
  }
  return command;
}

}  // namespace

ParsedCommand ParseCommandLine(const std::vector<std::string>& arguments) {
  switch (arguments.size()) {
    case 5:
      return ParseFiveArguments(arguments);
    case 4:
      return ParseFourArguments(arguments);
    case 3:
      return ParseThreeArguments(arguments);
    default:
      return ParsedCommand();
  }
}

}  // namespace kvx::app
