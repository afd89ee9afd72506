// What the update engine tells the windows, as typed events. The worker
// publishes them through the UI sink; the windows' model turns each into a
// signal on the UI thread. Numbered window messages remain only where another
// process speaks them (window_messages.h).
#pragma once

#include <cstdint>
#include <variant>

namespace kvx::context {

// The pre-download panel's pages.
enum PreDownloadPage : int32_t {
  kPreDownloadPageKept = -1,  // the page stays; only its status changes
  kPreDownloadPageNone = 0,
  kPreDownloadPageOffer = 1,
  kPreDownloadPageProgress = 2,
  kPreDownloadPageFinish = 3,
};

// Whose transfers a download figure describes: the game or launcher run,
// or the pre-download of the next release. Decided on the worker when the
// figure is taken, so the windows never guess from a later state.
enum class DownloadRun : int8_t { kUpdate, kPreDownload };

// The state, the versions or the titles changed: the window redraws them.
struct StateChanged {};
// Of the current check or apply, 0 to 100.
struct ApplyProgress {
  int32_t percent = 0;
};
struct DownloadSpeed {
  DownloadRun run = DownloadRun::kUpdate;
  int64_t remainingSeconds = 0;  // at the current speed; 0 when unknown
  int64_t bytesPerSecond = 0;
};
struct DownloadProgress {
  DownloadRun run = DownloadRun::kUpdate;
  int64_t totalBytes = 0;
  int64_t doneBytes = 0;
};
struct DownloadPaused {
  DownloadRun run = DownloadRun::kUpdate;
  bool paused = false;
};
// The skin package or the language changed: every text is read again.
struct LanguageChanged {};
// Titles, links, banners and news arrived or changed.
struct RemoteContentChanged {};
// The idle launcher found a newer game release.
struct GameUpdateFound {};
// The pre-download panel shows `page` (or keeps its page) and refreshes
// with `code`: 1 downloading starts, -1 held back by a run, 0 otherwise.
struct PreDownloadPageChanged {
  PreDownloadPage page = kPreDownloadPageKept;
  int32_t code = 0;
};
// The game ended (show) or started (hide): the window follows.
struct ShowWindowRequested {};
struct HideWindowRequested {};

using EngineEvent =
    std::variant<StateChanged, ApplyProgress, DownloadSpeed, DownloadProgress, DownloadPaused,
                 LanguageChanged, RemoteContentChanged, GameUpdateFound, PreDownloadPageChanged,
                 ShowWindowRequested, HideWindowRequested>;

}  // namespace kvx::context
