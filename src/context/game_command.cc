/*
 * Puts together the argument vector that starts the game: the executable's path first, then the
 * caller's words, then two platform words when the version check lets them through.
 */
#include "context/game_command.h"

#include "base/file_util.h"
#include "base/string_util.h"
#include "platform/platform.h"

namespace kvx::context {

namespace {

// The first game build that understands the platform words.
constexpr int64_t kFirstPlatformAwareBuild = 10077;

// Adds to the vector without clearing it, so the executable path already there stays first. Only
// the space character separates: " a  b" gives "a" and "b", while tabs and quotes stay part of a
// word.
void AppendWords(const std::string& text, std::vector<std::string>* words) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words->push_back(text.substr(start, end - start));
    pos = end;
  }
}

}  // namespace

bool GameTakesPlatformWords(const std::string& gameVersion) {
  if (gameVersion.empty()) return true;
  std::vector<std::string> parts;
  // Only the first part is compared: "10077_0_3" just reaches the bound, and "10076_9_9" fails
  // whatever its other parts hold.
  if (base::Split(gameVersion, '_', &parts) != 3) return false;
  int64_t build = 0;
  return base::ParseInt64(parts[0], &build) && build >= kFirstPlatformAwareBuild;
}

std::vector<std::string> BuildGameCommand(const std::string& gameFolder,
                                          const std::string& arguments,
                                          const std::string& gameVersion,
                                          const std::string& platformWord) {
  std::vector<std::string> argv;
  argv.push_back(base::JoinPath(gameFolder, platform::ExecutableName("KORV")));
  AppendWords(arguments, &argv);
  // The game expects a first argument; a text of spaces counts as none.
  if (argv.size() == 1) argv.push_back("empty");
  if (GameTakesPlatformWords(gameVersion)) {
    argv.push_back(platformWord);
    argv.push_back("0|1");
  }
  return argv;
}

}  // namespace kvx::context
