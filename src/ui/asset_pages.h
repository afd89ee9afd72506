// The pages of the asset panel above the game button: nothing, the install
// folder, the download progress (game or launcher) with pause and continue,
// and the file check. The main window chooses the page with its game button
// rules and hands the engine's progress events to the selected page; the
// pages format the figures.
//
// A page loads its layout the first time it is shown, then looks up its
// controls (Initialize). Refresh runs each time the window selects it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QAbstractButton;
class QProgressBar;

namespace kvx::ui {

class EngineStatus;

// "%5.2f%% (done/all)" with the sizes as FormatSize gives them; Turkish puts
// the percent sign first ("%% %5.2f"). A total of 0 counts as complete.
std::string FormatDownloadFigure(int64_t done, int64_t total, bool percentFirst);
// The bar's percentage for done of total: 100 for a total of 0.
int DownloadPercent(int64_t done, int64_t total);

// The empty page, and the base of the others.
class TabAsset : public QWidget {
 public:
  explicit TabAsset(std::string layout);
  // Loads the layout and runs Initialize, once.
  void EnsureLoaded();
  bool loaded() const { return loaded_; }

  virtual void Initialize() {}
  virtual void ForgetControls() {}
  virtual void Refresh() {}

 private:
  std::string layout_;
  bool loaded_ = false;
};

class TabAssetSetup : public TabAsset {
 public:
  // `folder` gives the game folder shown; `change` opens the install path
  // dialog.
  TabAssetSetup(std::function<std::string()> folder, std::function<void()> change);
  void Initialize() override;
  void ForgetControls() override;
  void Refresh() override;

 private:
  std::function<std::string()> folder_;
  std::function<void()> change_;
  QPointer<QWidget> title_;
  QPointer<QWidget> path_;
};

class TabAssetDownload : public TabAsset {
 public:
  // `toggle_pause` asks the download engine to pause or continue; its
  // answer comes back through SetPaused.
  TabAssetDownload(const EngineStatus& engine, std::function<void()> togglePause);
  void Initialize() override;
  void ForgetControls() override;
  void Refresh() override;

  // The page was selected after another one: a new run starts and the bar
  // may start from the bottom again.
  void BeginRun();
  // Stores the counts, renders the info text and moves the bar (never
  // down within one run).
  void SetProgress(int64_t total, int64_t done);
  // Stores speed and remaining time and renders info, speed and time.
  void SetSpeed(int64_t speed, int64_t remaining);
  // The engine's answer to a pause or continue.
  void SetPaused(bool paused);
  // The apply stage: the pause button goes, the bar shows the percent.
  void ApplyProgress(int percent);

  int64_t total() const { return total_; }
  int64_t done() const { return done_; }

 private:
  void ClickPause();
  void RenderInfo();
  void RenderSpeed();
  void RenderTime();
  void MoveBar(int percent);

  const EngineStatus& engine_;
  std::function<void()> togglePause_;
  QPointer<QWidget> info_;
  QPointer<QWidget> time_;
  QPointer<QWidget> speedText_;
  QPointer<QProgressBar> bar_;
  QPointer<QAbstractButton> control_;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t speed_ = 0;
  int32_t remaining_ = 0;
  // The lowest the bar may show in this run, and whether the run is in its
  // apply stage (which fills the bar again from 0).
  int floor_ = 0;
  bool applying_ = false;
};

class TabAssetCheck : public TabAsset {
 public:
  TabAssetCheck();
  void Initialize() override;
  void ForgetControls() override;
  void ApplyProgress(int percent);

 private:
  QPointer<QWidget> counter_;
  QPointer<QProgressBar> bar_;
};

}  // namespace kvx::ui
