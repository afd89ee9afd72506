/*
 * Hands a start request to the platform layer and returns its result, turning away an empty
 * program name first.
 */
#include "app/run_program.h"

#include "platform/platform.h"

namespace kvx::app {

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& folder) {
  if (program.empty()) return false;
  return platform::StartProcess(program, arguments, folder);
}

}  // namespace kvx::app
