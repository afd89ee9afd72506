// Changing the current state, and the callbacks through which download
// results reach the state that asked for them. Worker thread only.
#pragma once

#include <functional>
#include <memory>

#include "download/download_types.h"
#include "update/state.h"

namespace kvx::update {

// Installs `next` as the current state. An offered state of the same kind as
// the current one (both absent counts as the same) is discarded when either
// is absent or both have the same target. Otherwise: old.Exit(next), next
// becomes current, next.Enter(old), old is deleted. A state calls this as its
// last action: the call deletes the caller.
void ChangeState(UpdateServices& services, std::unique_ptr<State> next);

// The current state of the main machine, or null.
State* CurrentState(const UpdateServices& services);
// Whether the main machine waits for the player or the clock (the game-start
// state or the failure state) rather than working.
bool IsResting(const State* state);

// Engine callbacks for the main machine. A file result reaches the current
// state only when its kind equals the request's user value (every download
// run cancels the files of the one before).
download::FileDoneCallback FileForwarder(UpdateServices& services);
// Documents and probes are answered from a later pump: the answer reaches
// `requester` only while it is still the current state, never a successor,
// even one of the same kind.
download::MemoryDoneCallback MemoryForwarder(State& requester);
download::ProbeDoneCallback ProbeForwarder(State& requester);
// Feeds the engine's speed statistics while the download state is current.
download::ProgressCallback ProgressForwarder(UpdateServices& services);

// The pre-download machine, or null.
State* PreDownloadMachine(const UpdateServices& services);

// Engine callbacks for the pre-download machine, which runs beside the main
// one: they reach the machine whatever the main machine does. File results
// go to the machine that exists (a stopped machine cancels its files first);
// documents and probes reach `requester` only while it is still the machine,
// never a later one.
download::FileDoneCallback PreDownloadFileForwarder(UpdateServices& services);
download::MemoryDoneCallback PreDownloadMemoryForwarder(State& requester);
download::ProbeDoneCallback PreDownloadProbeForwarder(State& requester);
// Feeds the machine's OnProgress (the engine's speed statistics).
download::ProgressCallback PreDownloadProgressForwarder(UpdateServices& services);

// The user value of requests that `state` issues.
inline int UserValue(const State& state) { return static_cast<int>(state.Kind()); }

// After the skin package file changed: the UI reopens the package and
// reloads the skin, then `continuation` runs on the worker thread, provided
// `requester` is still alive. The requester's result is set to 0 so its
// Update waits meanwhile.
void ReloadSkinThen(State& requester, std::function<void()> continuation);

}  // namespace kvx::update
