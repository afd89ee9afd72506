// `launcherctl update` and `launcherctl repair`: the launcher's update flow
// without a window, for publishers testing a release and for servers that
// keep a dedicated install current.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kvx::app {

struct HeadlessOptions {
  std::string root = ".";  // the launcher folder ("save", "update", ...)
  std::string installDir;  // set and saved as the install folder when given
  bool launch = false;     // start the game once it is current
  bool repair = false;     // rebuild the installed map by hashing first
};

// Starts the context in the launcher folder, lets the launcher's own check
// run, then runs the game update (or the repair) to its end. 0 when the run
// rests in the enter-game state, 1 when it failed (the error text is
// printed to `err`).
int RunHeadlessUpdate(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

// update [--root DIR] [--install-dir GAMEDIR] [--launch]
int RunUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// repair [--root DIR]
int RunRepairCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
const char* UpdateUsage();
const char* RepairUsage();

}  // namespace kvx::app
