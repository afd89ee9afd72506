// For the start-up benchmark: when $KVX_STARTUP_MARK names a file, the
// moment the main window's first paint is over, its controls included
// (CLOCK_MONOTONIC, nanoseconds), is written there once. Without the variable nothing is watched.
#pragma once

class QWidget;

namespace kvx::app {

void WatchFirstPaint(QWidget* window);

}  // namespace kvx::app
