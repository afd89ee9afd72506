/*
 * Runs one function on its own thread, or directly in the constructor when the system refuses to
 * give one.
 */
#include "base/background_call.h"

#include <system_error>

namespace kvx::base {

BackgroundCall::BackgroundCall(std::function<void()> call) {
  try {
    // Passes a copy, so the catch branch still has a callable to run.
    thread_ = std::thread(call);
  } catch (const std::system_error&) {
    call();
  }
}

BackgroundCall::~BackgroundCall() { Wait(); }

void BackgroundCall::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace kvx::base
