// Starting other programs: the game client, the temporary launcher copy, the
// restarted launcher.
#pragma once

#include <string>
#include <vector>

namespace kvx::app {

// Starts `program` with `arguments` (an argument vector, never a shell line)
// in `folder`, or in the current working directory when `folder` is empty.
// Does not wait. An empty program does nothing. Failure is not reported to
// the player; the result is for callers that care (and for tests).
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments = {},
                const std::string& folder = std::string());

}  // namespace kvx::app
