// For the stall benchmark: when $KVX_UI_STALL_LOG names a file, a timer on
// the UI thread beats every 10 ms and measures how late each beat comes;
// the longest lateness so far (milliseconds) and the number of beats are
// written to the file whenever a new longest one is seen, and every second,
// with the event the UI thread was delivering during it (its type and
// receiver's class: the event filter notes every event's start).
// Without the variable nothing runs.
#pragma once

class QObject;

namespace kvx::app {

void WatchUiStalls(QObject* owner);

}  // namespace kvx::app
