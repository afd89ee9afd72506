/*
 * Runs the update or repair flow on the calling thread and turns the state it rests in into an
 * exit code. Both commands parse their arguments into HeadlessOptions and meet in
 * RunHeadlessUpdate, which starts the context and saves a given install folder. DriveRun then
 * takes the worker through the launcher's own check and the game run. Launcher files still waiting
 * are handed over for replacement last, once the worker has shut down.
 */
#include "app/launcherctl_update.h"

#include <ostream>

#include "app/headless_launcher.h"
#include "app/self_replace.h"
#include "base/file_util.h"
#include "platform/file/file.h"
#include "update/prepare_state.h"
#include "update/state_machine.h"
#include "update/update_error.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::app {

namespace {

// Returns 0 or 1 for the game run alone. The early return for a taken worker thread comes before
// WorkerStartup, so there is no shutdown to pair with it; past that point both outcomes share the
// same closing steps.
int DriveRun(const HeadlessOptions& options, update::UpdateServices& services, HeadlessUi& ui,
             std::ostream& out, std::ostream& err) {
  HeadlessWorker worker(services);
  if (!worker.registered()) {
    err << "launcherctl: the worker thread is already taken\n";
    return 1;
  }
  context::LauncherContext& context = services.context;
  context.WorkerStartup();
  context.flow.ResetFlowStarted();

  // The launcher checks itself first; a failure there is silent and leaves
  // the old launcher files in place.
  worker.RunToRest();
  // Repair takes precedence: `launch` is passed on only by the update branch.
  if (options.repair) {
    update::RepairGame(services);
  } else {
    update::StartRun(services, options.launch);
  }
  worker.RunPosted();
  // This second rest decides the exit code; the state returned by the first, after the launcher's
  // own check, is ignored.
  const update::State* rest = worker.RunToRest();
  ui.FinishLine();

  int code = 0;
  if (rest->Kind() == update::StateKind::kException) {
    err << "launcherctl: update failed:\n"
        << update::ComposeErrorText(rest->errorCode, rest->errorText, rest->errorDetail) << "\n";
    code = 1;
  } else {
    out << "game " << (context.versions.game.empty() ? "(no version)" : context.versions.game)
        << " is up to date in " << context.settings.gamePath << "\n";
  }
  // Reports go out after failed runs as well, and before WorkerShutdown. The limit keeps an
  // unreachable endpoint from holding up the exit.
  worker.SendReports(kReportSendLimit);
  context.SaveInstallLog();
  context.WorkerShutdown();
  return code;
}

// "--name value" options and switches; false with a message on anything else.
bool ParseOptions(const std::vector<std::string>& args, bool allowUpdateOptions,
                  HeadlessOptions* options, std::ostream& err) {
  // With `allowUpdateOptions` false, --install-dir and --launch fall through to the error branch,
  // which is how repair refuses them. An option missing its value ends there too. Options parsed
  // before the error stay set, but both callers stop on false.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--root" && hasValue) {
      options->root = args[++i];
    } else if (allowUpdateOptions && arg == "--install-dir" && hasValue) {
      options->installDir = args[++i];
    } else if (allowUpdateOptions && arg == "--launch") {
      options->launch = true;
    } else {
      err << "launcherctl: unexpected argument \"" << arg << "\"\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int RunHeadlessUpdate(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
  // Checked before the launcher is built, so a mistyped --root ends here with a message.
  if (!base::FolderExists(options.root)) {
    err << "launcherctl: no launcher folder \"" << options.root << "\"\n";
    return 1;
  }
  HeadlessLauncher launcher(options.root, out);
  context::LauncherContext& context = launcher.context;
  context.ContextStartup();
  if (!options.installDir.empty()) {
    // A relative folder is made absolute before it is saved, so the setting does not depend on
    // where a later run is started. It has to follow ContextStartup and precede DriveRun, which
    // works with the game path; if saving fails, no update is started.
    context.SetGamePath(platform::AbsolutePath(options.installDir));
    if (!context.SaveSettings()) {
      err << "launcherctl: cannot save the install folder in " << context.SaveFolder() << "\n";
      return 1;
    }
  }
  const int code = DriveRun(options, launcher.services, *launcher.ui, out, err);
  // Launcher files the run left waiting go in place the way the launcher
  // does it at exit: the temporary copy installs them once this ends.
  if (context.flow.AnyFilesWaiting() &&
      PrepareSelfReplace("", context.flow.launcherWaiting(), context.BaseFolder())) {
    out << "the new launcher files are put in place now\n";
  }
  // The game run's result is returned unchanged: a failed run can still have its waiting launcher
  // files installed, and a replacement that does not start leaves the code as it is.
  return code;
}

int RunUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  HeadlessOptions options;
  if (!ParseOptions(args, true, &options, err)) {
    err << UpdateUsage();
    return 2;
  }
  return RunHeadlessUpdate(options, out, err);
}

int RunRepairCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  HeadlessOptions options;
  // Set before parsing; no option clears it.
  options.repair = true;
  if (!ParseOptions(args, false, &options, err)) {
    err << RepairUsage();
    return 2;
  }
  return RunHeadlessUpdate(options, out, err);
}

const char* UpdateUsage() {
  return "usage: launcherctl update [--root DIR] [--install-dir GAMEDIR] [--launch]\n"
         "\n"
         "Runs the launcher's update without a window in the launcher folder DIR\n"
         "(default: the current folder): the launcher's own files first, then the\n"
         "game in the install folder (GAMEDIR, saved in save/EnvConfig.json when\n"
         "given). The gate and file servers come from save/setting.json.\n"
         "--launch starts the game once it is current. The run's usage reports go\n"
         "to the tracking endpoints before it exits (for at most 3 seconds);\n"
         "\"Telemetry\": false in save/setting.json turns them off.\n"
         "Exit code 0 when the game is current, 1 when the update failed.\n";
}

const char* RepairUsage() {
  return "usage: launcherctl repair [--root DIR]\n"
         "\n"
         "Checks every file of the installed game against its release and downloads\n"
         "every file that differs or is missing. Exit codes as for update.\n";
}

}  // namespace kvx::app
