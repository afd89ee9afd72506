// Calls from the context into modules built on top of it (download engine,
// telemetry, skin kit). Each is empty until that module fills it in, so the
// context works, and is tested, without them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvx::context {

// What changed in a settings change, for the settings report. A word is empty
// when its switch did not change.
struct SettingsReport {
  std::string autostartWord;    // "1" on, "0" off
  std::string closeToHideWord;  // "1" on, "2" off
  int32_t downloadCap = 0;      // KB/s in effect, 0 without limit
  int32_t predlcCap = 0;        // KB/s in effect for pre-downloads, 0 without limit
};

struct ContextHooks {
  // Starts the download engine (worker start-up).
  std::function<void()> initDownloader;
  // Clears the engine's running flag, cancels every task, releases every
  // transfer (worker shut-down).
  std::function<void()> stopDownloader;
  // Re-applies a speed cap: 0 normal downloads, 1 pre-downloads.
  std::function<void(int mode)> applySpeedLimit;
  std::function<void(const SettingsReport& report)> reportSettings;
  // The game was started: detail word and step word of the launcher report.
  std::function<void(const std::string& detail, const std::string& step)> reportGameStart;
  // Installs and registers the embedded fonts and hands their faces to the
  // skin kit; true when all of them are in place.
  std::function<bool()> installFonts;
};

}  // namespace kvx::context
