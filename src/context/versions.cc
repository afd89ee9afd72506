/*
 * Recording an installed game also resets remoteGame to it, so no update shows until remoteGame
 * changes.
 */
#include "context/versions.h"

#include "context/version_text.h"

namespace kvx::context {

void Versions::SetInstalledGame(const std::string& version) {
  game = version;
  remoteGame = game;
  gameDisplay = game.empty() ? std::string() : FormatDisplayVersion(game);
}

bool Versions::IsGameUpdateAvailable() const {
  // Any difference counts, even an older server release.
  return !remoteGame.empty() && !game.empty() && remoteGame != game;
}

}  // namespace kvx::context
