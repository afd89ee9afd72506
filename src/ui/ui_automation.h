// A debug aid for scripted runs of the whole launcher (the whole-program
// tests use it): with KVX_UI_AUTOMATION=<file> in the environment, the main
// window appends a line to <file> each time what it shows changes, and
// takes commands as copy-data messages with dwData kAutomationCopyData;
// with KVX_UI_SCRIPT=<file> it plays the commands of that file, one a
// step every 300 ms once the window shows, a command that finds nothing to
// act on being tried again (up to 30 times) before the next one. Commands:
//
//   click <control>            a button of the main window
//   click <window>/<control>   a button of an open window ("SetupPathForm/btn_ok",
//                              "Launcher/btn_settings"), or the visible one in a
//                              part of the main window ("tab_predlc/btn_download_ctrl")
//   choose <window>/<combo> <data>   the item of a combo box with that data
//   dump <window> <file>       the texts of the window's named labels and
//                              buttons, "name<TAB>text" a line
//
// Lines written:
//   state page=<asset page> button=<text id> enabled=<0|1> progress=<0..100>
//         control=<class>,<enabled>,<visible> info=<text> speed=<text> time=<text>
//         predlc=<pre-download page>
//   balloon shown=<0|1> title=<text> text=<text>
//   command <text> ok=<0|1>
//
// Without the variables none of this runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvx::ui {

class MainForm;

class UiAutomation : public QObject {
 public:
  // Null unless the environment asks for it.
  static std::unique_ptr<UiAutomation> FromEnvironment(MainForm* form);
  // `file`: where lines go (none when empty); `script`: commands to play.
  UiAutomation(MainForm* form, std::string file, std::vector<std::string> script);

  // Appends `line` as it is.
  void Write(const std::string& line);
  // Writes the window's state when it differs from the last one written.
  void RecordState();
  // Runs one command; false when it names nothing it can act on.
  bool Run(const std::string& command);

 private:
  void PlayNextStep();

  QPointer<MainForm> form_;
  std::string file_;
  std::string lastState_;
  std::vector<std::string> script_;
  size_t nextStep_ = 0;
  int attempts_ = 0;
};

// The window's state as one line (without the "state " word).
std::string DescribeMainWindow(MainForm* form);

}  // namespace kvx::ui
