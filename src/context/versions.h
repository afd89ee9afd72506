// The release versions the launcher knows: its own, the installed game's
// (also in the dotted form the player sees), the one on the server, and the
// one the last fetched release map named. Written on the worker, read by the
// UI as well.
#pragma once

#include <string>

namespace kvx::context {

struct Versions {
  std::string launcher = "1.0.0";
  std::string game;         // empty when no game is installed
  std::string lastRemote;   // read back from the last fetched release map
  std::string gameDisplay;  // FormatDisplayVersion(game), empty with it
  // The game release on the server: the installed one until a release map
  // says otherwise.
  std::string remoteGame;

  // The installed game is `version` (empty: none); the server is assumed to
  // offer the same until a release map is fetched.
  void SetInstalledGame(const std::string& version);
  bool IsGameUpdateAvailable() const;
};

}  // namespace kvx::context
