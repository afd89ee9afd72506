// The publisher's subcommands of `launcherctl`: each takes the arguments
// after its name, writes progress to `out` and errors to `err`, and returns
// the process exit code (0 success, 1 failure, 2 bad usage).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kvx::tools {

using CommandArgs = std::vector<std::string>;

// diff OLD NEW PATCH [--quiet]
int RunDiffCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
// apply OLD NEW PATCH [--in-memory]
int RunApplyCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
// release --new DIR --version V --out ROOT [--old DIR --old-version V0]...
//         [--game-exe NAME] [--gate-out FILE --dlc-addr URL... gate switches] [--quiet]
int RunReleaseCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
// release-launcher --dir DIR --version V --out ROOT [--quiet]
int RunReleaseLauncherCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);

// Usage texts, for `launcherctl help <command>`.
const char* DiffUsage();
const char* ApplyUsage();
const char* ReleaseUsage();
const char* ReleaseLauncherUsage();

}  // namespace kvx::tools
