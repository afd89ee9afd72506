// The twelve in-memory version maps of the update engine: for the launcher,
// the game and a pre-download, each the patch list, the installed map, the
// release map and the update plan. Worker thread only.
#pragma once

#include <array>
#include <cstddef>

#include "versionmap/version_map.h"

namespace kvx::context {

enum class VersionSlot {
  kLauncherPatch,
  kLocalLauncher,
  kRemoteLauncher,
  kUpdateLauncher,
  kGamePatch,
  kLocalGame,
  kRemoteGame,
  kUpdateGame,
  kPreDownloadPatch,
  kLocalPreDownload,
  kRemotePreDownload,
  kUpdatePreDownload,
};

inline constexpr size_t kVersionSlotCount = 12;

// Every slot, in declaration order.
inline constexpr VersionSlot kAllVersionSlots[kVersionSlotCount] = {
    VersionSlot::kLauncherPatch,     VersionSlot::kLocalLauncher,
    VersionSlot::kRemoteLauncher,    VersionSlot::kUpdateLauncher,
    VersionSlot::kGamePatch,         VersionSlot::kLocalGame,
    VersionSlot::kRemoteGame,        VersionSlot::kUpdateGame,
    VersionSlot::kPreDownloadPatch,  VersionSlot::kLocalPreDownload,
    VersionSlot::kRemotePreDownload, VersionSlot::kUpdatePreDownload,
};

// Every slot exists for the whole life of the record; one that was never
// filled is empty.
class VersionMaps {
 public:
  versionmap::VersionMap& operator[](VersionSlot slot) { return maps_[Index(slot)]; }
  const versionmap::VersionMap& operator[](VersionSlot slot) const { return maps_[Index(slot)]; }

  // Empties every slot (worker start-up and shut-down).
  void ClearAll() {
    for (versionmap::VersionMap& map : maps_) map.clear();
  }
  bool AllEmpty() const {
    for (const versionmap::VersionMap& map : maps_) {
      if (!map.empty()) return false;
    }
    return true;
  }

 private:
  static size_t Index(VersionSlot slot) { return static_cast<size_t>(slot); }

  std::array<versionmap::VersionMap, kVersionSlotCount> maps_;
};

}  // namespace kvx::context
