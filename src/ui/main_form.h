// The launcher's main window: titles and version, the asset panel with the
// game button, the pre-download panel, the web view and the link bar; the
// tray icon. It owns the engine model, whose signals carry what the update
// and download engines publish, and receives the window messages of a
// second launcher and of the game client.
//
// Parts of the window that grow their own logic (pre-download panel,
// banners and news, links, web view, settings) plug in as MainFormPart
// objects: they connect to the model's signals they need and see the other
// processes' messages first.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/engine_controller.h"
#include "ui/engine_model.h"
#include "ui/engine_status.h"
#include "ui/game_button.h"
#include "ui/ui_reports.h"

class QStackedWidget;

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {

class RemoteImages;
class SetupPathForm;
class TabAsset;
class TabAssetDownload;
class TrayIcon;
class UiAutomation;

class MainFormPart {
 public:
  virtual ~MainFormPart() = default;
  // Connects the part to the model's signals; once, when the window adds
  // the part. The model goes before the parts, and its connections with it.
  virtual void Observe(EngineModel& model) = 0;
  // A message from another process. True when the part answered it and the
  // window's own handling is skipped.
  virtual bool OnProcessMessage(uint32_t /*message*/, int64_t /*wParam*/, int64_t /*lParam*/) {
    return false;
  }
};

// Opens the settings window; `closed` gets its result (non-zero: confirmed).
using SettingsOpener = std::function<void(QWidget* mainWindow, std::function<void(int)> closed)>;

// The window property (bool) that says the window's content is built.
inline constexpr char kContentBuiltProperty[] = "kvxContentBuilt";

class MainForm : public QWidget {
 public:
  MainForm(update::UpdateServices& services, const EngineStatus& engine, UiReports reports);
  ~MainForm() override;

  // When the window's content (link bar, banners, news, web view) is built:
  // with the window, or right after the window's first paint, so that a
  // player sees the window before its pictures and pages are ready. The
  // window icon and the tray icon come with the content.
  enum class ContentTiming { kWithWindow, kAfterFirstPaint };
  // Loads the layout and runs the start-up sequence. False when the
  // package lacks the main layout.
  bool Initialize(std::string* error, ContentTiming content = ContentTiming::kWithWindow);
  // The table of the messages other processes send (a second launcher, the
  // game client); false for a message it does not know.
  bool HandleMessage(uint32_t message, int64_t wParam, int64_t lParam);
  // A copy-data message from another process (the tray balloon).
  void HandleCopyData(int64_t dwData, const std::string& block);
  // The close button and the window manager's close.
  void RequestClose();
  void RefreshGameButton();
  void ClickGameButton();
  // The install path dialog over the window (its "change" button).
  SetupPathForm* OpenSetupPath();

  // Selects page `index` of a tab box of the window (asset or pre-download
  // pages), loading its layout the first time; an asset page refreshes.
  QWidget* ShowPage(QStackedWidget* box, int index);

  void AddPart(std::unique_ptr<MainFormPart> part);
  void SetSettingsOpener(SettingsOpener opener) { settingsOpener_ = std::move(opener); }
  // Runs once, right after the window's first paint has reached the screen
  // (before content built after that paint).
  void SetAfterFirstPaint(std::function<void()> done) { afterFirstPaint_ = std::move(done); }
  // The tray icon asks the desktop (the session bus) whether a tray exists,
  // which waits until the bus is connected: it is made once `ready` says
  // the connection is up (asked every 50 ms), never before. Unset: at once.
  void SetTrayWhen(std::function<bool()> ready) { trayReady_ = std::move(ready); }
  // Runs once when the window has closed for good (the launcher then ends).
  void SetOnClosed(std::function<void()> closed) { onClosed_ = std::move(closed); }
  // The language switch, posted on "window on top" after a language change.
  void SetLanguageSwitcher(std::function<void(const std::string&)> switcher) {
    languageSwitcher_ = std::move(switcher);
  }

  // The windows' way to the engine, and the engine's way to the windows.
  EngineController& controller() { return controller_; }
  EngineModel& model() { return model_; }
  TrayIcon* tray() const { return tray_.get(); }
  QWidget* gameButton() const { return gameButton_; }
  QStackedWidget* assetTabs() const { return assetTabs_; }
  // Asset page `index` (kAssetPage...), or null without the asset panel.
  TabAsset* assetPage(int index) const;
  TabAssetDownload* downloadPage() const;
  bool closed() const { return closed_; }

  // The window that receives the launcher's messages, or null.
  static MainForm* Instance();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildAssetPanel();
  void BuildPreDownloadPanel();
  void BuildContentParts();
  // The content parts, one step each.
  std::vector<std::function<void()>> ContentSteps();
  void BuildDesktopParts();
  void BuildTrayWhenReady();
  // Runs `steps` one per turn of the event loop.
  void RunInTurns(std::vector<std::function<void()>> steps, size_t next = 0);
  void AfterFirstPaint();
  void RefreshTitles();
  void OpenSettings();
  void ShowWindow(int64_t wParam, int64_t lParam);
  void HideWindow();
  void Exit();
  void ContinueClose();
  bool GameRunning() const;
  void StartRun(bool launchAfter);
  void Report(telemetry::GameButtonAction action);
  void SelectAssetPage(int index);
  void ForgetAssetPages();
  bool DownloadPageSelected() const;
  GameButtonInputs ButtonInputs() const;
  std::string UnpausedButtonTextId() const;
  void InstallConfirmed();
  void ObserveModel();
  void OnLanguageChanged();
  void OnApplyProgress(int percent);
  void OnDownloadSpeed(const context::DownloadSpeed& speed);
  void OnDownloadProgress(const context::DownloadProgress& progress);
  void OnDownloadPaused(const context::DownloadPaused& paused);

  update::UpdateServices& services_;
  EngineController controller_;
  const EngineStatus& engine_;
  UiReports reports_;
  QWidget* root_ = nullptr;
  QWidget* gameButton_ = nullptr;
  QStackedWidget* assetTabs_ = nullptr;
  std::string savedButtonTextId_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<UiAutomation> automation_;
  // Before the parts: the banners' images outlive them.
  std::unique_ptr<RemoteImages> images_;
  std::vector<std::unique_ptr<MainFormPart>> parts_;
  // After the parts: destroyed first, so no signal reaches a part being
  // destroyed.
  EngineModel model_;
  SettingsOpener settingsOpener_;
  std::function<void()> onClosed_;
  std::function<void(const std::string&)> languageSwitcher_;
  bool exiting_ = false;
  bool closed_ = false;
  std::function<void()> afterFirstPaint_;
  bool painted_ = false;
  bool contentPending_ = false;  // built at the first paint
  std::function<bool()> trayReady_;
};

}  // namespace kvx::ui
