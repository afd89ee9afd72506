// A download engine on a fresh context in a temporary folder, with the UI
// messages recorded, driven on the test's own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "download/http_downloader.h"
#include "support/fake_clock.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace kvx::test {

struct FileResult {
  int user = 0;
  int code = 0;
  std::string urlPath;
  std::string message;
};

class EngineHarness {
 public:
  // With `manualClock` the engine's clock moves only through clock->Advance.
  explicit EngineHarness(bool manualClock = false);
  ~EngineHarness();

  std::string Path(const std::string& relative) const { return env.Join(relative); }
  // A done callback that records into `results`.
  download::FileDoneCallback Recorder();
  // DownloadFile with the recorder and user value 7.
  void Download(const std::string& urlPath, const std::string& localRelative,
                const std::string& md5, int64_t size);
  // Runs ProcessTransfers until `predicate` holds or `timeout` passes.
  bool PumpUntil(const std::function<bool()>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool PumpUntilResults(size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Runs ProcessTransfers for about `duration`.
  void PumpFor(std::chrono::milliseconds duration);
  std::string Trace() const;

  IsolatedEnvironment env;
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
  std::shared_ptr<FakeClock> clock;
  context::LauncherContext context;
  std::unique_ptr<download::HttpDownloader> engine;
  std::vector<FileResult> results;
};

}  // namespace kvx::test
