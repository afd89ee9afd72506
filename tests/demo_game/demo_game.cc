// A small game client for the demo release and the whole-program tests. It
// opens its own endpoint "_KVX_GAME_VN", registers with the running
// launcher, asks for the pre-download state, size and speed, sends the
// broadcast and a tray balloon, and prints one line per event:
//
//   started pid=<pid>
//   arg <index>=<argument>
//   launcher=<handle>|none
//   reply message=<number> w=<wParam> l=<lParam>
//   exit reason=<all-answered|told|timeout>
//
// Lines go to stdout and, when KVX_DEMO_GAME_LOG names a file, are appended
// there too. It waits at most KVX_DEMO_GAME_SECONDS (default 20) and ends
// early on a close message (16) or, when KVX_DEMO_GAME_EXIT_WHEN_ANSWERED is
// set, once the four answers are in. It holds the game's instance lock while
// it runs, as the game does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "context/launcher_context.h"
#include "context/window_messages.h"
#include "platform/platform.h"

namespace {

using kvx::platform::ChannelMessage;

constexpr uint32_t kCloseMessage = 16;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (const char* log = std::getenv("KVX_DEMO_GAME_LOG"); log != nullptr && *log != '\0') {
    if (FILE* file = std::fopen(log, "ab")) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
  }
}

// UTF-16 little-endian text at `offset`, at most `chars` - 1 characters and
// a terminating zero (ASCII only: enough for the demo's texts).
void PutText(std::string* block, size_t offset, size_t chars, const std::string& text) {
  for (size_t i = 0; i < text.size() && i + 1 < chars; ++i) {
    (*block)[offset + 2 * i] = text[i];
    (*block)[offset + 2 * i + 1] = 0;
  }
}

// The balloon block: title (64 characters) at 0, text (256) at 128, sound
// file (1024) at 640, the window to flash (8 bytes) at 2688.
std::string BalloonBlock(const std::string& title, const std::string& text, int64_t window) {
  std::string block(2696, '\0');
  PutText(&block, 0, 64, title);
  PutText(&block, 128, 256, text);
  for (int i = 0; i < 8; ++i) block[2688 + i] = static_cast<char>((window >> (8 * i)) & 0xFF);
  return block;
}

bool Send(int64_t launcher, uint32_t message, int64_t w, int64_t l) {
  ChannelMessage datagram;
  datagram.message = message;
  datagram.wParam = w;
  datagram.lParam = l;
  return kvx::platform::SendChannelMessage(kvx::context::kLauncherWindowName, launcher, datagram);
}

int SecondsToWait() {
  const char* text = std::getenv("KVX_DEMO_GAME_SECONDS");
  const int seconds = text == nullptr ? 20 : std::atoi(text);
  return seconds > 0 ? seconds : 20;
}

// The launcher's endpoint; it may still be starting, so look for a while.
int64_t FindLauncher(uint64_t deadline) {
  while (kvx::platform::TickCountMs() < deadline) {
    const std::vector<int64_t> found =
        kvx::platform::ListEndpoints(kvx::context::kLauncherWindowName);
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Say("started pid=" + std::to_string(getpid()));
  for (int i = 1; i < argc; ++i) Say("arg " + std::to_string(i) + "=" + argv[i]);

  kvx::platform::InstanceLock running;
  running.Acquire(kvx::context::kGameInstanceLockName);
  kvx::platform::MessageEndpoint window;
  if (!window.Open(kvx::context::kGameWindowName)) {
    Say("exit reason=no-endpoint");
    return 1;
  }
  const uint64_t deadline = kvx::platform::TickCountMs() + SecondsToWait() * 1000ull;
  const int64_t launcher = FindLauncher(deadline);
  Say(launcher == 0 ? std::string("launcher=none") : "launcher=" + std::to_string(launcher));
  if (launcher != 0) {
    Send(launcher, kvx::LM_GAME_REGISTER, 0, window.Id());
    Send(launcher, kvx::LM_GAME_PREDLC_REQUEST, 0, 0);
    Send(launcher, kvx::LM_GAME_PREDLC_SIZE_QUERY, 0, 0);
    Send(launcher, kvx::LM_GAME_PREDLC_SPEED_QUERY, 0, 0);
    Send(launcher, kvx::LM_GAME_BROADCAST, 0, 0);
    ChannelMessage balloon;
    balloon.message = kvx::platform::kCopyDataMessage;
    balloon.dwData = 0;
    balloon.data = BalloonBlock("Verdanor", "The demo game is running", window.Id());
    kvx::platform::SendChannelMessage(kvx::context::kLauncherWindowName, launcher, balloon);
  }

  const bool exitWhenAnswered = std::getenv("KVX_DEMO_GAME_EXIT_WHEN_ANSWERED") != nullptr;
  const std::set<uint32_t> expected = {kvx::LM_GAME_PREDLC_STATE, kvx::LM_GAME_PREDLC_SIZE,
                                       kvx::LM_GAME_PREDLC_SPEED, kvx::LM_GAME_BROADCAST};
  std::set<uint32_t> answered;
  std::string reason = "timeout";
  while (kvx::platform::TickCountMs() < deadline) {
    ChannelMessage message;
    if (!window.Receive(&message, 100)) continue;
    if (message.message == kCloseMessage) {
      reason = "told";
      break;
    }
    Say("reply message=" + std::to_string(message.message) +
        " w=" + std::to_string(message.wParam) + " l=" + std::to_string(message.lParam));
    if (expected.count(message.message) != 0) answered.insert(message.message);
    if (exitWhenAnswered && answered == expected) {
      reason = "all-answered";
      break;
    }
  }
  Say("exit reason=" + reason);
  return 0;
}
