// The operations through which the user interface (or a state) starts,
// restarts and stops update work on the worker thread, and the delivery of
// messages to the game's windows.
#pragma once

#include <cstdint>

namespace kvx::update {

class UpdateServices;

// Any thread. Stores `launchAfter` at once, then posts to the worker a change
// to a game run (PrepareState, target 1).
void StartRun(UpdateServices& services, bool launchAfter);
// Any thread. The launcher's self-check: clears `launchAfter` at once, then
// posts a change to a launcher run (PrepareState, target 0).
void RestartUpdateFlow(UpdateServices& services);
// Any thread. Posts to the worker: creates and enters the pre-download
// machine unless one exists. While a run of the main machine is under way
// the machine is not created (the run would cancel its files): the
// pre-download is marked waiting, and `wanted` (which the caller sets) lets
// the idle launcher start it once the run is over.
void StartPreDownload(UpdateServices& services);
// Exits and deletes the pre-download machine: at once when `now` (the caller
// is the worker), else posted to the worker.
void StopPreDownload(UpdateServices& services, bool now);
// Worker thread. Sends the message to every listed game window (listing them
// first when none is known); without one, to the first window of the game
// engine's class, if any.
void PostToGameWindows(UpdateServices& services, uint32_t message, int64_t wParam, int64_t lParam);

}  // namespace kvx::update
