// The windows' tests run offscreen whatever the environment says, with Qt's
// event loop registered as the UI thread (thread 0): closures posted to it
// run when a test processes events.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#include "base/thread_registry.h"
#include "ui/qt_event_loop.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The browser's sandbox refuses to start as root (test machines); the
  // product never turns it off.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
#ifdef KVX_WEBENGINE
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    kvx::ui::QtEventLoop loop;
    kvx::base::RegisterThread(kvx::base::kUiThreadId, &loop);
    result = RUN_ALL_TESTS();
    kvx::base::UnregisterThread(kvx::base::kUiThreadId);
  }
  return result;
}
