#include "app/single_instance.h"

#include <cstdio>
#include <thread>
#include <vector>

#include "context/window_messages.h"

namespace kvx::app {

namespace {

constexpr std::chrono::milliseconds kPollPeriod{100};

bool AskToShow() {
  const std::vector<int64_t> endpoints = platform::ListEndpoints(kLauncherInstanceName);
  if (endpoints.empty()) return false;
  platform::ChannelMessage message;
  message.message = LM_SHOW_WINDOW;
  platform::SendChannelMessage(kLauncherInstanceName, endpoints.front(), message);
  return true;
}

}  // namespace

InstanceRole ClaimSingleInstance(platform::InstanceLock* lock, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (lock->Acquire(kLauncherInstanceName) != platform::InstanceLock::Result::kHeldElsewhere) {
      return InstanceRole::kFirst;
    }
    if (AskToShow()) return InstanceRole::kSecond;
    // The other launcher has no endpoint: it is still starting, or it is
    // ending and has closed its window. Either way the lock or the endpoint
    // comes soon; a player who started the launcher must get a window.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollPeriod);
  }
  std::fprintf(stderr,
               "launcher: another launcher holds the instance lock and does not answer; "
               "not starting a second one\n");
  return InstanceRole::kSecond;
}

}  // namespace kvx::app
