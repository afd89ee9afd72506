// Replacing the launcher's own files. A running executable (and the browser
// runtime and fonts it has loaded) cannot be replaced in place, so the
// launcher copies itself to a temporary name, starts that copy in "replace"
// mode and ends; the copy waits for it to go, puts the waiting files from the
// "update" folder in place, optionally restarts the launcher, and deletes
// itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kvx::app {

inline constexpr const char* kUpdateFolderName = "update";
inline constexpr const char* kCefUpdateListName = "cef_update.txt";
inline constexpr const char* kFontUpdateListName = "font_update.txt";
// Long enough for the launcher that started the copy to have ended.
inline constexpr std::chrono::milliseconds kReplaceDelay{4000};

// The three operands of the "replace" mode; each may be empty.
struct ReplaceRequest {
  std::string source;       // new launcher file, relative to the working directory
  std::string destination;  // the launcher file it replaces
  std::string program;      // started once everything is in place
};

// The arguments (after the program path) that start the temporary copy.
std::vector<std::string> ReplaceArguments(const ReplaceRequest& request);

// Copies the launcher in `folder` to its temporary name and starts that copy
// in `folder` with the "replace" arguments. With `launcher_update`, the copy
// replaces the launcher by the one waiting in the "update" folder. True when
// the copy was started; the caller is expected to end soon after.
bool PrepareSelfReplace(const std::string& programToStart, bool launcherUpdate,
                        const std::string& folder = ".");

// Everything the temporary copy does before deleting itself, relative to the
// working directory: wait `delay`, copy source over destination (when both
// are given), apply the browser-runtime and font lists, start the program
// (when given). Failures are silent: a half-finished replacement is picked up
// again by the next launcher start.
void RunReplaceSteps(const ReplaceRequest& request,
                     std::chrono::milliseconds delay = kReplaceDelay);

// RunReplaceSteps, then SelfDelete.
[[noreturn]] void ReplaceFinisher(const ReplaceRequest& request,
                                  std::chrono::milliseconds delay = kReplaceDelay);

// Removes the running executable and ends the process with exit code 0.
[[noreturn]] void SelfDelete();

struct ListApplyResult {
  bool listFound = false;  // the list file existed and was a JSON array
  size_t applied = 0;      // entries put in place
  size_t refused = 0;      // entries that would have left their folder
  size_t failed = 0;       // entries whose copy failed
};

// Copies each file named in update/cef_update.txt (paths relative to
// `folder`) from the "update" folder to `folder`, creating folders as
// needed, and deletes each source that was copied. The list keeps the
// entries whose copy failed, for the next start to retry, and goes once
// none is left. Entries whose source is gone are refused.
ListApplyResult ApplyCefUpdateList(const std::string& folder = ".");

// Copies each font named in update/font_update.txt (plain file names) to the
// user's fonts folder and to `folder`, deleting the source once both copies
// exist. The list keeps the fonts that could not reach the fonts folder, so
// the next start retries them.
ListApplyResult ApplyFontUpdateList(const std::string& folder = ".");

}  // namespace kvx::app
