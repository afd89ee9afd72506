// Messages from other processes (a second launcher, the game client) for
// the main window: the launcher endpoint is watched from the UI thread's
// loop and each message goes to the window as it arrives.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "platform/platform.h"

namespace kvx::ui {

class EndpointWatcher : public QObject {
 public:
  // `endpoint` must stay open while the watcher lives.
  explicit EndpointWatcher(platform::MessageEndpoint& endpoint);
  ~EndpointWatcher() override;

  // Delivers every waiting message; returns how many there were.
  int Drain();
  // Stops watching before the endpoint closes. Safe from inside a message
  // that Drain delivers (the window closing on the exit message); the
  // watcher itself is deleted later.
  void Stop();

 private:
  platform::MessageEndpoint& endpoint_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool stopped_ = false;
};

}  // namespace kvx::ui
