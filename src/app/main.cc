// Entry point of the launcher executable. Decides from the arguments alone
// whether to run a window-less mode and end, or to start normally.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#ifdef KVX_HAVE_DESKTOP
#include "app/main_thread.h"
#endif
#include "app/self_replace.h"
#include "app/single_instance.h"
#include "context/overrides.h"
#include "platform/platform.h"
#include "tools/version_map_generator.h"

namespace {

// Every relative path of the launcher ("save", "update", "cef", ...) rests
// on its own folder, wherever it was started from.
void EnterExecutableFolder() {
  const std::string folder = kvx::platform::ExecutableFolder();
  if (folder.empty() || !kvx::platform::SetWorkingDirectory(folder)) {
    kvx::platform::SetWorkingDirectory(".");
  }
}

void RecordOverrides(const kvx::app::ParsedCommand& command) {
  if (command.language.set) kvx::context::LanguageOverride().Set(command.language.value);
  if (command.platform.set) kvx::context::PlatformOverride().Set(command.platform.value);
  if (command.textRender.set) kvx::context::TextRenderOption().Set(command.textRender.value);
}

// Release tooling: a failure is told on stderr but does not change the exit
// code, which stays 0 like every other way out of the entry point.
void ReportGeneratorFailure(const kvx::tools::GeneratorStatus& status) {
  if (!status.ok) std::fprintf(stderr, "launcher: %s\n", status.error.c_str());
}

int NormalStart(int argc, char** argv) {
  kvx::platform::InstanceLock lock;
  if (kvx::app::ClaimSingleInstance(&lock) == kvx::app::InstanceRole::kSecond) return 0;
#ifdef KVX_HAVE_DESKTOP
  kvx::app::RunDesktopLauncher(argc, argv);
#else
  (void)argc;
  (void)argv;
  std::puts("launcher: built without windows; use launcherctl update");
#endif
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  EnterExecutableFolder();
  const kvx::app::ParsedCommand command =
      kvx::app::ParseCommandLine(kvx::platform::CommandLineArguments(argc, argv));

  switch (command.mode) {
    case kvx::app::CommandMode::kReplace:
      kvx::app::ReplaceFinisher({command.source, command.destination, command.program});
    case kvx::app::CommandMode::kMakeVersion:
      ReportGeneratorFailure(kvx::tools::MakeLauncherVersionMap(".", command.version));
      return 0;
    case kvx::app::CommandMode::kMakeDependenceVersion:
      ReportGeneratorFailure(kvx::tools::MakeDependenceVersionMap(".", command.version));
      return 0;
    case kvx::app::CommandMode::kNormalStart:
      break;
  }
  RecordOverrides(command);
  return NormalStart(argc, argv);
}
