/*
 * Runs one pre-download from start to finish on the calling thread and turns its end into console
 * text and an exit code. After the options are parsed and the folder is found, DrivePreDownload
 * lets the launcher's own check settle, learns the server's release, starts the pre-download and
 * beats until its machine is gone. The end arrives through the preDownloadEnded hook as an
 * Outcome, which Report translates. The order matters, as an offer is judged against what the
 * earlier steps learned.
 */
#include "app/launcherctl_predownload.h"

#include <optional>
#include <ostream>

#include "app/headless_launcher.h"
#include "base/file_util.h"
#include "update/enter_game_state.h"
#include "update/predownload_folders.h"
#include "update/state_machine.h"
#include "update/update_flow.h"

namespace kvx::app {

namespace {

struct Outcome {
  update::PreDownloadEnd end = update::PreDownloadEnd::kFailed;
  std::string error;
};

// Whether the release folder holds `path`, or a patch of it, with no resume
// file beside it.
bool HasCompleteCopy(const std::string& folder, const std::string& path, int64_t size) {
  const std::string whole = base::JoinPath(folder, path);
  // A whole file counts when its size is exactly right and no ".cfg" lies beside it; its content
  // is not hashed here.
  if (base::FileSize(whole) == size && !base::FileExists(whole + ".cfg")) return true;
  for (const char* suffix : {".patch", ".qvdiff"}) {
    const std::string patch = whole + suffix;
    // A patch has no expected size to compare with here, so the absence of its ".cfg" is the only
    // sign that it is finished.
    if (base::FileExists(patch) && !base::FileExists(patch + ".cfg")) return true;
  }
  return false;
}

// What the offered release still needs, at whole-file sizes (a patch, when
// the release has one, is smaller).
int64_t BytesStillToFetch(const context::LauncherContext& context) {
  const std::string folder =
      update::PreDownloadReleaseFolder(context, context.preDownload.Version());
  int64_t total = 0;
  for (const auto& [path, entry] : context.versionMaps[context::VersionSlot::kUpdatePreDownload]) {
    // With no release folder nothing can be on disk, so every entry counts. For entries of 100 and
    // 50 bytes with only the first one complete, the total is 50.
    if (!folder.empty() && HasCompleteCopy(folder, path, entry.size)) continue;
    total += entry.size;
  }
  return total;
}

// The idle launcher's poll learns the game release on the server, so that
// an offer is judged against a pending update too. With the player's pause
// set the poll stops after the game's release map and starts nothing.
void LearnServerRelease(update::UpdateServices& services, HeadlessWorker& worker) {
  // Looks the state up afresh on each call, because a beat can replace it; null means the launcher
  // is not in the enter-game state.
  auto idle = [&services] {
    return dynamic_cast<update::EnterGameState*>(update::CurrentState(services));
  };
  // The launcher may also have come to rest in a failure state, which has no poll to run.
  if (idle() == nullptr) return;
  services.context.preDownload.pausedByUser = true;
  // Moves the last poll back by one full interval, so the next beat finds it due instead of
  // waiting the interval out.
  services.lastPreDownloadPollTick = services.NowTick() - idle()->predownloadPollInterval();
  worker.Beat();  // the poll is due: it asks the gate
  // A poll step of 0 means the poll is over; the loop also ends if a beat leaves the enter-game
  // state, so it cannot wait on a poll that is gone.
  worker.RunWhile([&idle] { return idle() != nullptr && idle()->pollStep() != 0; });
  // The pause served only this poll and is lifted before the real pre-download starts.
  services.context.preDownload.pausedByUser = false;
}

// Maps the end to the exit code: kExitNothingOffered without an offer, 1 for a failure, 0
// otherwise. Errors go to `err`, results to `out`.
int Report(const Outcome& outcome, bool check, update::UpdateServices& services, std::ostream& out,
           std::ostream& err) {
  context::LauncherContext& context = services.context;
  const std::string version = context.preDownload.Version();
  switch (outcome.end) {
    case update::PreDownloadEnd::kNothingOffered:
      out << "the gate offers no pre-download\n";
      return kExitNothingOffered;
    case update::PreDownloadEnd::kFailed:
      err << "launcherctl: pre-download failed:\n" << outcome.error << "\n";
      return 1;
    case update::PreDownloadEnd::kOffered:
    case update::PreDownloadEnd::kComplete:
      break;
  }
  if (check) {
    // A complete pre-download needs no look at the disk; otherwise the figure is an upper
    // estimate, as patches are counted at whole-file size.
    const int64_t missing =
        outcome.end == update::PreDownloadEnd::kComplete ? 0 : BytesStillToFetch(context);
    out << "release " << version << " is offered; " << missing << " bytes still to fetch\n";
    return 0;
  }
  out << "release " << version << " is completely pre-downloaded in "
      << update::PreDownloadReleaseFolder(context, version) << "\n";
  return 0;
}

int DrivePreDownload(const PreDownloadOptions& options, HeadlessLauncher& launcher,
                     std::ostream& out, std::ostream& err) {
  update::UpdateServices& services = launcher.services;
  context::LauncherContext& context = launcher.context;
  HeadlessWorker worker(services);
  // Tested before WorkerStartup, so this return has nothing to shut down; each later return calls
  // WorkerShutdown.
  if (!worker.registered()) {
    err << "launcherctl: the worker thread is already taken\n";
    return 1;
  }
  context.WorkerStartup();
  context.flow.ResetFlowStarted();
  worker.RunToRest();  // the launcher's own check comes first
  if (context.versions.game.empty()) {
    err << "launcherctl: no game is installed in \"" << context.settings.gamePath << "\"\n";
    context.WorkerShutdown();
    return 1;
  }
  LearnServerRelease(services, worker);

  // Stays empty if the hook never fires, which tells "did not start" apart from "failed".
  std::optional<Outcome> outcome;
  // Set before the start, so that an end reported right away is caught as well.
  services.hooks.preDownloadEnded = [&outcome](update::PreDownloadEnd end,
                                               const std::string& error) {
    outcome = Outcome{end, error};
  };
  // With --check the offer is only looked up, not wanted.
  context.preDownload.wanted = !options.check;
  update::StartPreDownload(services);
  // Runs what the start posted before the loop first tests the machine; a pointer still null at
  // that point would end the loop at once.
  worker.RunPosted();
  worker.RunWhile([&context] { return context.preDownloadMachine != nullptr; });
  launcher.ui->FinishLine();

  int code = 1;
  if (outcome) {
    code = Report(*outcome, options.check, services, out, err);
  } else {
    err << "launcherctl: the pre-download did not start (an update run is under way)\n";
  }
  // Comes before WorkerShutdown, while the worker can still send, and waits no longer than
  // kReportSendLimit.
  worker.SendReports(kReportSendLimit);
  context.WorkerShutdown();
  return code;
}

}  // namespace

int RunHeadlessPreDownload(const PreDownloadOptions& options, std::ostream& out,
                           std::ostream& err) {
  // Checked first, so a mistyped path ends here before a launcher is built on it.
  if (!base::FolderExists(options.root)) {
    err << "launcherctl: no launcher folder \"" << options.root << "\"\n";
    return 1;
  }
  HeadlessLauncher launcher(options.root, out);
  // The context is started before DrivePreDownload calls WorkerStartup on it.
  launcher.context.ContextStartup();
  return DrivePreDownload(options, launcher, out, err);
}

int RunPreDownloadCommand(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
  PreDownloadOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    // Takes the next argument as the folder. A final --root without a value falls through to the
    // usage error, and of several the last one wins.
    if (args[i] == "--root" && i + 1 < args.size()) {
      options.root = args[++i];
    } else if (args[i] == "--check") {
      options.check = true;
    } else {
      err << "launcherctl: unexpected argument \"" << args[i] << "\"\n" << PreDownloadUsage();
      return 2;
    }
  }
  return RunHeadlessPreDownload(options, out, err);
}

const char* PreDownloadUsage() {
  return "usage: launcherctl predownload [--root DIR] [--check]\n"
         "\n"
         "Pre-downloads the next game release that the gate offers (its \"PreDlcAddr\")\n"
         "into DIR/update/predownload/<version>/ without a window, for the game\n"
         "installed from the launcher folder DIR (default: the current folder). The\n"
         "update to that release takes the files from there. An interrupted run\n"
         "continues where it stopped; a complete one fetches no file again.\n"
         "--check only asks: prints the offered version and the bytes still to fetch.\n"
         "Exit code 0 when the offered release is completely pre-downloaded (with\n"
         "--check: when a release is offered), 1 when it failed, 2 for bad usage,\n"
         "3 when the gate offers no pre-download.\n";
}

}  // namespace kvx::app
