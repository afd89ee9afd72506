#include "app/single_instance.h"

#include <vector>

#include "context/window_messages.h"

namespace kvx::app {

InstanceRole ClaimSingleInstance(platform::InstanceLock* lock) {
  if (lock->Acquire(kLauncherInstanceName) != platform::InstanceLock::Result::kHeldElsewhere) {
    return InstanceRole::kFirst;
  }
  // The first launcher may not have opened its endpoint yet (or is closing):
  // then there is nobody to ask and the second start just ends.
  const std::vector<int64_t> endpoints = platform::ListEndpoints(kLauncherInstanceName);
  if (!endpoints.empty()) {
    platform::ChannelMessage message;
    message.message = LM_SHOW_WINDOW;
    platform::SendChannelMessage(kLauncherInstanceName, endpoints.front(), message);
  }
  return InstanceRole::kSecond;
}

}  // namespace kvx::app
