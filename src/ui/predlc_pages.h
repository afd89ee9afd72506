// The four pages of the pre-download panel: none, the offer, the progress
// and completed. Each knows what to tell the game about the pre-download
// while it is the current page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "ui/engine_controller.h"
#include "ui/engine_status.h"
#include "ui/ui_reports.h"

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {

class PreDlcPopupForm;

// The pre-download status of the launcher-game protocol.
enum PreDlcStatus : int {
  kPreDlcNone = 0,
  kPreDlcOffered = 1,
  kPreDlcPaused = 2,
  kPreDlcDownloading = 3,
  kPreDlcComplete = 4,
};

// What the pages reach: the engine, what it publishes, the reports and the
// windows the dialogs hang on.
struct PreDlcEnv {
  update::UpdateServices& services;  // read only: the engine changes through `controller`
  EngineController& controller;
  const EngineStatus& engine;
  UiReports reports;
  QWidget* mainWindow;
  QWidget* panel;  // the tab box of the pages

  // A main run in a state whose downloads would clash with a pre-download
  // (prepare, remote request, version check, downloads, apply; the patch
  // list request does not).
  bool Blocking() const;
  // Posts the status to every game window (from the worker).
  void SendGameState(int status) const;
  // "Pre-downloading will start once other downloads are complete."
  void ShowOccupied() const;
  // Sets the wish and asks the worker to start the pre-download.
  void StartPreDownload() const;
};

class PreDlcPage : public QObject {
 public:
  explicit PreDlcPage(const PreDlcEnv& env) : env_(env) {}
  // Binds the page's loaded layout (once, when first shown).
  virtual void Initialize(QWidget* page) { page_ = page; }
  virtual void Forget() { page_ = nullptr; }
  // `code` of the page event, or kLanguageChanged.
  virtual void Refresh(int /*code*/) {}
  virtual int Answer() const { return kPreDlcNone; }
  bool initialized() const { return page_ != nullptr; }

  static constexpr int kLanguageChanged = -11;

 protected:
  const PreDlcEnv& env_;
  QPointer<QWidget> page_;
};

class PreDlcOfferPage : public PreDlcPage {
 public:
  using PreDlcPage::PreDlcPage;
  void Initialize(QWidget* page) override;
  void Refresh(int code) override;
  int Answer() const override { return kPreDlcOffered; }
  void Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Confirmed();
  QWidget* button_ = nullptr;
};

class PreDlcProgressPage : public PreDlcPage {
 public:
  using PreDlcPage::PreDlcPage;
  ~PreDlcProgressPage() override;
  void Initialize(QWidget* page) override;
  void Forget() override;
  void Refresh(int code) override;
  int Answer() const override;
  void Click();

  void OnSpeed(int64_t remaining, int64_t speed);
  void OnProgress(int64_t total, int64_t done);
  void OnPaused(bool paused);
  // The 500 ms beat while the page is current.
  void Tick();
  void OpenPopup();
  void ClosePopup();

  // What the game asks for: the byte counts, and the time and speed (0, 0
  // while the download stands).
  int64_t total() const { return total_; }
  int64_t done() const { return done_; }
  int64_t remaining() const { return remaining_; }
  int64_t speed() const { return speed_; }
  bool Standing() const;
  PreDlcPopupForm* popup() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ResetTexts();
  void ShowPercent();
  void ShowTitle(bool paused);
  void SetButtonClass(const char* styleClass);

  int mode_ = -1;  // -1 paused, 0 checking, 1 downloading
  int savedMode_ = -1;
  std::string sizeText_ = "(--/--)";
  std::string timeText_ = "--:--:--";
  std::string speedText_ = "0KB/S";
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t remaining_ = 0;
  int64_t speed_ = 0;
  int step_ = 0;
  QWidget* button_ = nullptr;
  QPointer<PreDlcPopupForm> popup_;
};

class PreDlcFinishPage : public PreDlcPage {
 public:
  using PreDlcPage::PreDlcPage;
  void Initialize(QWidget* page) override;
  void Refresh(int code) override;
  int Answer() const override { return kPreDlcComplete; }
};

}  // namespace kvx::ui
