// One launcher per user: the first start holds a named lock for its whole
// life; a later start asks the running one to show itself and ends.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/platform.h"

namespace kvx::app {

// Name of the instance lock and of the running launcher's message endpoint.
inline constexpr const char* kLauncherInstanceName = "_KVX_LAUNCHER_VN";
enum class InstanceRole {
  kFirst,   // this process holds `lock` and carries on starting
  kSecond,  // another launcher runs; it has been asked to show itself
};

// Takes the instance lock into `lock`. When another process holds it, sends
// the show-window request to the first live launcher endpoint and reports
// kSecond. While the other process has no endpoint (starting, or ending after
// its window closed) it waits up to `wait` for the lock or an endpoint, then
// says on stderr why it does not start. A lock that cannot be taken for any
// other reason does not stop the launcher from starting.
inline constexpr std::chrono::milliseconds kInstanceWait{15000};
InstanceRole ClaimSingleInstance(platform::InstanceLock* lock,
                                 std::chrono::milliseconds wait = kInstanceWait);

}  // namespace kvx::app
