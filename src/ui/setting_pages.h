// The three pages of the settings window. Each loads its layout
// "setting/tab_page<index>.xml" and binds its controls to the window's
// working copy or to the actions that run at once.
#pragma once

#include <QWidget>
#include <string>

#include "context/local_settings.h"

class QAbstractButton;
class QLineEdit;
class QRadioButton;

namespace kvx::ui {

class SettingForm;

class SettingPage : public QWidget {
 public:
  SettingPage(SettingForm& form, int index);
  // Loads the layout and binds the controls.
  bool Initialize(std::string* error);
  // The engine's state changed.
  virtual void Refresh() {}
  // The page list scrolled.
  virtual void Scrolled() {}

 protected:
  virtual void Bind() = 0;
  SettingForm& form_;
  const int index_;
};

// General settings: language, autostart, close behaviour, automatic
// update, and the two speed caps.
class GeneralSettingsPage : public SettingPage {
 public:
  using SettingPage::SettingPage;
  void Scrolled() override;

 protected:
  void Bind() override;

 private:
  void BindLanguages();
  void BindSwitch(const char* onName, const char* offName, bool* value);
  void BindSpeedGroup(const char* nolimitName, const char* limitName, const char* editName,
                      bool* limit, int32_t* speed);
};

// Game resources: the game folder, the folder choice and the repair.
class GameResourcesPage : public SettingPage {
 public:
  using SettingPage::SettingPage;
  void Refresh() override;
  // A folder chosen in the picker: taken at once when it holds the game and
  // can be written, else a message box says why and nothing changes. True
  // when it was taken.
  bool ChooseGameFolder(const std::string& folder);

 protected:
  void Bind() override;

 private:
  void PickFolder();
  void Repair();
};

// Version information: launcher and game versions with their update
// buttons, the agreement and privacy links.
class VersionInfoPage : public SettingPage {
 public:
  using SettingPage::SettingPage;
  void Refresh() override;

 protected:
  void Bind() override;

 private:
  void UpdateLauncher();
  void UpdateGame();
  void OpenLink(const char* key);
};

// Whether the game runs and a window of it was found; the immediate buttons
// then hand over to the game instead of acting.
bool HandOverToGame(SettingForm& form);

}  // namespace kvx::ui
