// The engine's enumerations that the windows read: what kind of state is
// current, what a run updates, where the pre-download machine stands and
// which pre-download page the window shows. One definition for both sides.
#pragma once

#include <cstdint>

namespace kvx::update {

// The kind of the current state.
enum class StateKind : int32_t {
  kBase = 0,  // no state
  kPrepare = 1,
  kRequestRemote = 2,
  kCheckVersion = 3,
  kRequestPatch = 4,
  kDownloadFiles = 5,
  kApplyUpdate = 6,
  kEnterGame = 7,
  kException = 8,
  kPreDownload = 9,
};

// What a run updates: the launcher's own files or the game.
enum UpdateTarget : int32_t {
  kLauncherTarget = 0,
  kGameTarget = 1,
};

// Where the pre-download machine stands (the pre-download record's stage).
enum PreDownloadStage : int32_t {
  kStageIdle = 0,  // no machine, or after its end while a failure box is open
  kStageGate = 2,
  kStageReleaseMap = 3,
  kStagePatchList = 4,
  kStageDownload = 5,  // the probe, then the files
  kStageFinish = 6,
  kStageFailed = 7,
};

// The pre-download panel's pages: the first value of the page message.
enum PreDownloadPage : int32_t {
  kPreDownloadPageKept = -1,  // the page stays; only its status changes
  kPreDownloadPageNone = 0,
  kPreDownloadPageOffer = 1,
  kPreDownloadPageProgress = 2,
  kPreDownloadPageFinish = 3,
};

}  // namespace kvx::update
