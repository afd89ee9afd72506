// For whole-program tests: when $KVX_SCRIPTED_CLICKS names buttons
// ("btn_a,btn_b"), each is clicked in turn as soon as a button of that name
// is visible and enabled in one of the launcher's windows, as a player
// would. Without the variable nothing is watched.
#pragma once

class QWidget;

namespace kvx::app {

void WatchScriptedClicks(QWidget* window);

}  // namespace kvx::app
