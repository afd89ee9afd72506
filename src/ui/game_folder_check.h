// Whether a folder the player picks as the game folder can be used: it must
// hold the game executable, and the launcher must be able to write there
// (updates and repairs replace files in it).
#pragma once

#include <string>

#include "context/launcher_context.h"

namespace kvx::ui {

enum class GameFolderVerdict {
  kAccepted,
  kNoGame,    // the game executable is not in the folder
  kReadOnly,  // the launcher cannot create files in the folder
};

GameFolderVerdict CheckGameFolder(const context::LauncherContext& context,
                                  const std::string& folder);
// True when a file can be created (and is removed again) in `folder`.
bool CanWriteInFolder(const std::string& folder);
// The string id the player reads for a refused folder; empty when accepted.
const char* RefusalTextId(GameFolderVerdict verdict);

}  // namespace kvx::ui
