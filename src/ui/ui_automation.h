// A debug aid for scripted runs of the whole launcher (the whole-program
// tests use it): with KVX_UI_AUTOMATION=<file> in the environment, the main
// window appends a line to <file> each time what it shows changes, and
// takes commands as copy-data messages with dwData kAutomationCopyData:
//
//   click <control>            a button of the main window
//   click <window>/<control>   a button of an open dialog ("SetupPathForm/btn_ok"),
//                              or the visible one in a part of the main window
//                              ("tab_predlc/btn_download_ctrl")
//
// Lines written:
//   state page=<asset page> button=<text id> enabled=<0|1> progress=<0..100>
//         control=<class>,<enabled>,<visible> info=<text> speed=<text> time=<text>
//         predlc=<pre-download page>
//   balloon shown=<0|1> title=<text> text=<text>
//   command <text> ok=<0|1>
//
// Without the variable none of this runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

namespace kvx::ui {

class MainForm;

class UiAutomation : public QObject {
 public:
  // Null unless the environment asks for it.
  static std::unique_ptr<UiAutomation> FromEnvironment(MainForm* form);
  UiAutomation(MainForm* form, std::string file);

  // Appends `line` as it is.
  void Write(const std::string& line);
  // Writes the window's state when it differs from the last one written.
  void RecordState();
  // Runs one command; false when it names nothing that can be clicked.
  bool Run(const std::string& command);

 private:
  QPointer<MainForm> form_;
  std::string file_;
  std::string lastState_;
};

// The window's state as one line (without the "state " word).
std::string DescribeMainWindow(MainForm* form);

}  // namespace kvx::ui
