// For the start-up benchmark: when $KVX_STARTUP_MARK names a file, the
// moment the main window's first paint is over, its controls included
// (CLOCK_MONOTONIC, nanoseconds), is written there once. When
// $KVX_CONTENT_MARK names a file, the same is written there for the first
// paint after the window's content (link bar, banners, news) was built
// (the window's kContentBuiltProperty, see ui/main_form.h).
// Without the variables nothing is watched.
#pragma once

class QWidget;

namespace kvx::app {

void WatchFirstPaint(QWidget* window);

}  // namespace kvx::app
