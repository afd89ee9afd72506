// What the update states work with: the context, the download engine, the
// calls into modules above the engine (telemetry, the window), and the few
// values that live as long as the process. One object per process in the
// launcher; a test builds one per case around a fresh context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/launcher_context.h"
#include "download/http_downloader.h"
#include "telemetry/report_sender.h"
#include "telemetry/telemetry.h"

namespace kvx::update {

// How a pre-download machine ended (it is removed right after; a run that
// stops it ends it without one).
enum class PreDownloadEnd {
  kComplete,        // every file of the offered release is in its folder
  kOffered,         // a check found files to fetch and fetched none
  kNothingOffered,  // the gate names no pre-download servers
  kFailed,          // the error text says why
};

struct UpdateHooks {
  // Launcher report with an action word and a detail text (telemetry).
  std::function<void(const std::string& action, const std::string& detail)> launcherReport;
  // UI thread: close the main window and hand over to the temporary
  // launcher copy, which installs the waiting launcher files and restarts.
  std::function<void()> restartLauncherNow;
  // Worker thread: the text of a string id in the player's language, for
  // error texts the worker composes. Unset: the English text.
  std::function<std::string(const std::string& id)> localText;
  // Worker thread: a pre-download machine ended; `error` is the composed
  // error text (code, text, detail) of a failure, else empty.
  std::function<void(PreDownloadEnd end, const std::string& error)> preDownloadEnded;
};

class UpdateServices {
 public:
  UpdateServices(context::LauncherContext& launcherContext, download::HttpDownloader& downloader,
                 telemetry::ReportSender& reportSender)
      : context(launcherContext), engine(downloader), reports(reportSender) {}
  UpdateServices(const UpdateServices&) = delete;
  UpdateServices& operator=(const UpdateServices&) = delete;

  // Milliseconds of the context's clock, modulo 2^31 - 1: the tick the
  // periodic checks and the apply slices measure with.
  uint32_t NowTick() const;

  context::LauncherContext& context;
  download::HttpDownloader& engine;
  telemetry::ReportSender& reports;
  UpdateHooks hooks;

  // Suffix of the release's patch files, chosen by the last probe.
  std::string patchSuffix = ".patch";
  // Marks of the idle launcher's periodic work (ticks as NowTick gives).
  uint32_t lastRefreshTick = 0;
  uint32_t lastLauncherCheckTick = 0;
  uint32_t lastPreDownloadPollTick = 0;
};

// The text of `id` through hooks.localText, or `english` without one.
std::string LocalText(const UpdateServices& services, const std::string& id,
                      const std::string& english);

// Sends the hooks' launcher reports (the "exception" report of a failed run)
// through `telemetry`, which must outlive `services`.
void ConnectTelemetry(UpdateServices& services, telemetry::Telemetry& telemetry);

// The launcher's services: context::Context(), download::Downloader() and
// telemetry::Reports(), with the reports of telemetry::ProcessTelemetry().
UpdateServices& Services();

}  // namespace kvx::update
