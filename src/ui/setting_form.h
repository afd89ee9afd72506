// The settings window: three pages (general settings, game resources,
// version information) listed one under another beside a column of tabs.
// The window edits a copy of the player's settings and hands it to the
// context only on confirm; the folder choice and the repair and update
// buttons act at once.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "context/local_settings.h"
#include "ui/engine_status.h"
#include "ui/main_form.h"
#include "ui/modal_dialog.h"
#include "ui/ui_reports.h"

class QScrollArea;

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {

class SettingPage;

// What the window works with besides its own controls.
struct SettingWindowServices {
  update::UpdateServices* update = nullptr;  // read only
  EngineController* controller = nullptr;    // what the pages change in the engine
  const EngineStatus* engine = nullptr;
  UiReports reports;
  // Opens a web address; unset: the system browser. Only http and https
  // addresses reach it.
  std::function<void(const QString& url)> openUrl;
};

// Result of the window: confirmed or not.
inline constexpr int kSettingsConfirmed = 1;
inline constexpr int kSettingsCancelled = 0;

class SettingForm : public ModalDialog {
 public:
  static constexpr int kPageCount = 3;

  // `closed` receives kSettingsConfirmed or kSettingsCancelled.
  SettingForm(QWidget* owner, SettingWindowServices services, std::function<void(int)> closed);
  ~SettingForm() override;
  bool Build(std::string* error);

  // Applies the working copy, closes, reports 1.
  void Confirm();
  // Closes without applying, reports 0.
  void Cancel();
  // Scrolls page `index` to the top and highlights its tab.
  void SelectTab(int index);
  int highlightedTab() const { return highlighted_; }
  // The engine's state changed: the pages enable their buttons again.
  void RefreshPages();

  context::LocalSettings& workingCopy() { return working_; }
  const SettingWindowServices& services() const { return services_; }
  SettingPage* page(int index) const;
  QScrollArea* pageList() const { return pageList_; }

  // The open settings window, or null.
  static SettingForm* Instance();

 protected:
  void OnClicked(const QString& name) override;
  void OnSystemClose() override { Cancel(); }
  void OnEscape() override;
  void OnReturn() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool AddTab(int index, std::string* error);
  void MarkTab(int index);
  void OnScrolled();
  int TabAtScrollPosition() const;
  bool SpeedFieldFocused() const;
  void Finish(int result);

  SettingWindowServices services_;
  std::function<void(int)> closed_;
  context::LocalSettings working_;
  QScrollArea* pageList_ = nullptr;
  std::vector<QWidget*> tabs_;
  std::vector<SettingPage*> pages_;
  int highlighted_ = -1;
  // The tab the player picked last: at the end of the list, where the last
  // pages cannot reach the top, it stays highlighted while its page shows.
  int picked_ = -1;
};

// Refreshes the open settings window's pages when the engine's state
// changed.
class SettingWindowRefresher : public MainFormPart {
 public:
  void Observe(EngineModel& model) override;
};

// Opens the settings window over `owner` unless one is open already; null
// when none was opened.
SettingForm* OpenSettingForm(QWidget* owner, SettingWindowServices services,
                             std::function<void(int)> closed);

}  // namespace kvx::ui
