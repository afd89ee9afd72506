/*
 * Drives a real HttpDownloader from the test's own code: transfers are advanced by the Pump
 * methods calling ProcessTransfers, and the recorder callback appends finished downloads to
 * results. The config callbacks read the harness's fields at each call, so a test can change the
 * speed cap or tick query between pumps.
 */
#include "download/engine_harness.h"

#include "base/file_util.h"
#include "download/progress_sink.h"

namespace kvx::test {

EngineHarness::EngineHarness(bool manualClock) {
  config.saveFolder = env.Join("save");
  base::CreateFolderTree(config.saveFolder);
  config.trustFolder = env.Join("trust");
  config.speedCap = [this](int mode) { return speedCap[mode == 1 ? 1 : 0]; };
  config.tickQuery = [this] { return tickQuery; };
  if (manualClock) {
    clock = std::make_shared<FakeClock>();
    // The lambda holds its own shared pointer, so the clock lives as long as the config that uses
    // it.
    config.nowMs = [clock = clock] { return clock->NowMs(); };
  }
  config.downloadLog.loggedSize = [this] { return log.downloadSize; };
  config.downloadLog.record = [this](int64_t averageSpeed, int64_t size, int seconds) {
    log.downloadSpeed = averageSpeed;
    log.downloadSize = size;
    // Time adds up over records, while speed and size keep the latest value.
    log.downloadTime += seconds;
  };
  engine = std::make_unique<download::HttpDownloader>();
  engine->SetProgressSink(std::make_shared<download::EngineEventSink>(
      [ui = ui](context::EngineEvent event) { ui->Publish(std::move(event)); }, nullptr));
  Init();
}

// The engine goes first, while the fields its callbacks reach through this still exist.
EngineHarness::~EngineHarness() { engine.reset(); }

void EngineHarness::Init() { engine->InitDownloader(config); }

download::FileDoneCallback EngineHarness::Recorder() {
  return [this](int user, int code, std::string urlPath, std::string message) {
    results.push_back({user, code, std::move(urlPath), std::move(message)});
  };
}

void EngineHarness::Download(const std::string& urlPath, const std::string& localRelative,
                             const std::string& md5, int64_t size) {
  engine->DownloadFile(urlPath, Path(localRelative), md5, size, Recorder(), nullptr, 7);
}

bool EngineHarness::PumpUntil(const std::function<bool()>& predicate,
                              std::chrono::milliseconds timeout) {
  // Measured on the real clock, so a FakeClock that stands still cannot keep the loop from timing
  // out. A predicate that already holds returns true without pumping.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine->ProcessTransfers();
  }
  return true;
}

bool EngineHarness::PumpUntilResults(size_t count, std::chrono::milliseconds timeout) {
  return PumpUntil([&] { return results.size() >= count; }, timeout);
}

void EngineHarness::PumpFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) engine->ProcessTransfers();
}

std::string EngineHarness::Trace() const {
  std::string text;
  base::ReadWholeFile(engine->tracePath(), &text);
  return text;
}

}  // namespace kvx::test
