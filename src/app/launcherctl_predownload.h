// `launcherctl predownload`: the pre-download of the next game release
// without a window, for publishers checking an offer and for servers that
// stage a release on disk before its day.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kvx::app {

// Exit codes besides 0 (done), 1 (failed) and 2 (bad usage).
inline constexpr int kExitNothingOffered = 3;

struct PreDownloadOptions {
  std::string root = ".";  // the launcher folder ("save", "update", ...)
  bool check = false;      // only ask what is offered; fetch nothing
};

// Starts the context in the launcher folder, lets the launcher's own check
// and the idle poll run (the poll learns the server's game release), then
// runs the pre-download machine to its end. 0 when the offered release is
// completely pre-downloaded (with `check`: when a release is offered), 1 on
// a failure (its text goes to `err`), 3 when the gate offers none.
int RunHeadlessPreDownload(const PreDownloadOptions& options, std::ostream& out, std::ostream& err);

// predownload [--root DIR] [--check]
int RunPreDownloadCommand(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);
const char* PreDownloadUsage();

}  // namespace kvx::app
