// The command that starts the game client, as an argument vector: no shell
// and no command-line parsing ever sees it.
#pragma once

#include <string>
#include <vector>

namespace kvx::context {

// Whether the game of `gameVersion` takes the platform words: an unknown
// (empty) version does; otherwise only "A_B_C" with A a decimal integer of
// 10077 or more. Non-numeric versions do not.
bool GameTakesPlatformWords(const std::string& gameVersion);

// {<gameFolder>/KORV, the arguments split at runs of spaces (or "empty" when
// there are none), and, when the version takes them, platformWord and "0|1"}.
std::vector<std::string> BuildGameCommand(const std::string& gameFolder,
                                          const std::string& arguments,
                                          const std::string& gameVersion,
                                          const std::string& platformWord);

}  // namespace kvx::context
