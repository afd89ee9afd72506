#include "app/session_bus_warm_up.h"

#include <QDBusConnection>
#include <system_error>

namespace kvx::app {

SessionBusWarmUp::SessionBusWarmUp() {
  try {
    thread_ = std::thread([] { QDBusConnection::sessionBus(); });
  } catch (const std::system_error&) {
    // No thread to spare: the bridge connects on first use instead.
  }
}

SessionBusWarmUp::~SessionBusWarmUp() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace kvx::app
