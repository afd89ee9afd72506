// launcherctl: the console tool for publishers and operators. One binary,
// one table of subcommands; later subcommands (headless update, repair) are
// added to the table.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/launcherctl_predownload.h"
#include "app/launcherctl_update.h"
#include "platform/platform.h"
#if KVX_HAVE_SKIN_KIT
#include "app/launcherctl_skin_preview.h"
#endif
#include "tools/release_commands.h"

namespace {

using Runner = int (*)(const kvx::tools::CommandArgs& args, std::ostream& out, std::ostream& err);
using UsageText = const char* (*)();

// `run` gets the arguments after the command name and returns the process exit code; `usage`
// returns the text that `help <command>` prints.
struct Subcommand {
  const char* name;
  const char* summary;
  Runner run;
  UsageText usage;
};

// The single source for dispatch, help and the command list, which appears in this order. A new
// entry needs no other change in this file than its include. skin-preview exists only in builds
// with the skin kit and is an unknown command elsewhere.
const Subcommand kSubcommands[] = {
    {"diff", "write a patch from OLD to NEW", kvx::tools::RunDiffCommand, kvx::tools::DiffUsage},
    {"apply", "apply a patch to OLD, writing NEW", kvx::tools::RunApplyCommand,
     kvx::tools::ApplyUsage},
    {"release", "publish a game release (files, version map, patches, gate answer)",
     kvx::tools::RunReleaseCommand, kvx::tools::ReleaseUsage},
    {"release-launcher", "publish a launcher release (files, launcher version map)",
     kvx::tools::RunReleaseLauncherCommand, kvx::tools::ReleaseLauncherUsage},
    {"update", "install or update the game without a window", kvx::app::RunUpdateCommand,
     kvx::app::UpdateUsage},
    {"repair", "check the installed game and download every damaged file",
     kvx::app::RunRepairCommand, kvx::app::RepairUsage},
    {"predownload", "pre-download the next game release the gate offers",
     kvx::app::RunPreDownloadCommand, kvx::app::PreDownloadUsage},
#if KVX_HAVE_SKIN_KIT
    {"skin-preview", "render the skin package's windows in every language and check their texts",
     kvx::app::RunSkinPreviewCommand, kvx::app::SkinPreviewUsage},
#endif
};

// Names must match exactly, with no abbreviations. The pointer refers to the static table, so it
// stays valid for the whole run.
const Subcommand* FindSubcommand(const std::string& name) {
  for (const Subcommand& command : kSubcommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The caller picks the stream: stdout when help was asked for, stderr when the list accompanies a
// usage error.
void PrintOverview(std::FILE* stream) {
  std::fprintf(stream, "usage: launcherctl <command> [arguments]\n\ncommands:\n");
  for (const Subcommand& command : kSubcommands) {
    // The column is 18 wide; the longest name, release-launcher, has 16 characters. A longer name
    // than 18 would push its summary out of line.
    std::fprintf(stream, "  %-18s %s\n", command.name, command.summary);
  }
  std::fprintf(stream, "\n`launcherctl help <command>` describes a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = kvx::platform::CommandLineArguments(argc, argv);
  // Drops the program path so that args[0] is the command; the test is needed because erasing from
  // an empty vector is undefined.
  if (!args.empty()) args.erase(args.begin());
  if (args.empty()) {
    PrintOverview(stderr);
    // A bare call counts as bad usage and exits with 2, whereas `help` prints the same list and
    // exits with 0.
    return 2;
  }
  if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    // Only the first name after `help` is looked at: `help diff apply` describes diff.
    if (args.size() > 1) {
      if (const Subcommand* command = FindSubcommand(args[1])) {
        std::fputs(command->usage(), stdout);
        return 0;
      }
      std::fprintf(stderr, "launcherctl: unknown command \"%s\"\n\n", args[1].c_str());
      PrintOverview(stderr);
      return 2;
    }
    PrintOverview(stdout);
    return 0;
  }
  const Subcommand* command = FindSubcommand(args[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "launcherctl: unknown command \"%s\"\n\n", args[0].c_str());
    PrintOverview(stderr);
    return 2;
  }
  // The command name is left out: `repair --root X` hands over "--root" and "X", and a lone
  // `repair` an empty list.
  const int code = command->run({args.begin() + 1, args.end()}, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
