// A download engine in a temporary folder, with its figures recorded as the
// main-window messages the launcher would post, driven on the test's own
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/downloader_config.h"
#include "download/http_downloader.h"
#include "support/fake_clock.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace kvx::test {

// The install log's download figures.
struct LoggedFigures {
  int64_t downloadSize = 0;
  int64_t downloadSpeed = 0;
  int64_t downloadTime = 0;
};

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

  // Starts the engine (again) with `config`.
  void Init();
  std::string Path(const std::string& relative) const { return env.Join(relative); }
  // A done callback that records into `results`.
  download::FileDoneCallback Recorder();
  // DownloadFile with the recorder and user value 7.
  void Download(const std::string& urlPath, const std::string& localRelative,
                const std::string& md5, int64_t size);
  // Runs ProcessTransfers until `predicate` holds or `timeout` passes.
  bool PumpUntil(const std::function<bool()>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool PumpUntilResults(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Runs ProcessTransfers for about `duration`.
  void PumpFor(std::chrono::milliseconds duration);
  std::string Trace() const;

  IsolatedEnvironment env;
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
  std::shared_ptr<FakeClock> clock;
  // What Init() hands to the engine; its functions read the values below.
  download::DownloaderConfig config;
  int64_t speedCap[2] = {0, 0};
  bool tickQuery = false;
  LoggedFigures log;
  std::unique_ptr<download::HttpDownloader> engine;
  std::vector<FileResult> results;
};

}  // namespace kvx::test
