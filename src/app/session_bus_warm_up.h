// Connecting to the desktop's session bus while the main window is built.
#pragma once

#include <thread>

namespace kvx::app {

// The first text a label receives asks Qt whether a screen reader listens,
// and Qt's accessibility bridge answers by connecting to the session bus,
// waiting on the UI thread until the bus has answered (or, without a bus,
// until D-Bus has given up looking for one: several ms under Xvfb). A
// SessionBusWarmUp opens that connection on a thread of its own right after
// QApplication exists; the bridge then finds it made. Nothing else changes:
// the bridge, the tray and the notifications use the same shared
// connection as before. The destructor waits for the thread, so the object
// must end before QApplication does.
class SessionBusWarmUp {
 public:
  SessionBusWarmUp();
  ~SessionBusWarmUp();
  SessionBusWarmUp(const SessionBusWarmUp&) = delete;
  SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

 private:
  std::thread thread_;
};

}  // namespace kvx::app
