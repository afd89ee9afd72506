// The engine's enumerations that the windows read: what kind of state is
// current, what a run updates, where the pre-download machine stands and
// which pre-download page the window shows. One definition for both sides.
#pragma once

#include <cstdint>

#include "context/engine_events.h"
#include "context/predownload_record.h"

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

// The pre-download stage lives in its record, the panel's pages in the
// engine's events; the engine names them as its own.
using context::PreDownloadStage;
using enum context::PreDownloadStage;
using context::PreDownloadPage;
using enum context::PreDownloadPage;

}  // namespace kvx::update
