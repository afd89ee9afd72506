// For whole-program tests: when $KVX_UI_SCRIPT names a file, its lines are
// played against the launcher's windows as a player would act, one step
// every 300 ms, starting once the main window shows. Without the variable
// nothing runs. Steps (windows and controls by object name):
//   click <window> <button>
//   choose <window> <combo box> <item data>
//   dump <window> <file>      the texts of the window's named labels and
//                             buttons, "name<TAB>text" a line
// A step whose window is not open yet is tried again, up to 30 times.
#pragma once

class QWidget;

namespace kvx::app {

void PlayUiScript(QWidget* main_window);

}  // namespace kvx::app
