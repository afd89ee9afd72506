// What the windows need to know about the worker's update engine, published
// by the worker as plain atomics. The windows never read the worker's state
// objects themselves: a state may be replaced (and deleted) at any moment.
#pragma once

#include <atomic>
#include <cstdint>

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {

// State kinds as the update machine numbers them.
inline constexpr int32_t kKindNone = 0;
inline constexpr int32_t kKindPrepare = 1;
inline constexpr int32_t kKindRequestRemote = 2;
inline constexpr int32_t kKindCheckVersion = 3;
inline constexpr int32_t kKindRequestPatch = 4;
inline constexpr int32_t kKindDownloadFiles = 5;
inline constexpr int32_t kKindApplyUpdate = 6;
inline constexpr int32_t kKindEnterGame = 7;
inline constexpr int32_t kKindException = 8;

struct EngineStatus {
  std::atomic<int32_t> kind{kKindNone};  // of the current state; none without one
  std::atomic<int32_t> target{0};        // 0 the launcher, 1 the game
  std::atomic<bool> paused{false};       // the download engine's pause flag
  std::atomic<bool> preDownload{false};  // a pre-download machine exists

  // Busy: a launcher run, or a game run in one of its working states
  // (prepare to apply). The game-start and failure states rest.
  bool Busy() const;
};

// Worker thread: copies the current values from the engine and context.
void PublishEngineStatus(const update::UpdateServices& services, EngineStatus* status);

}  // namespace kvx::ui
