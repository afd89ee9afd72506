// The pre-download panel of the main window ("tab_predlc"): selects its
// pages as the pre-download machine reports, feeds the progress page while
// the machine downloads, and answers the game's pre-download questions.
#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>

#include "ui/main_form.h"
#include "ui/predlc_pages.h"
#include "update/engine_kinds.h"

class QStackedWidget;

namespace kvx::ui {

class PreDlcPanel : public MainFormPart {
 public:
  PreDlcPanel(MainForm& form, QStackedWidget* box, PreDlcEnv env);
  ~PreDlcPanel() override;

  void Observe(EngineModel& model) override;
  // The game's pre-download questions.
  bool OnProcessMessage(uint32_t message, int64_t wParam, int64_t lParam) override;

  int currentIndex() const;
  PreDlcProgressPage& progress() { return progress_; }

  // The pages in the engine's numbering (`context::PreDownloadPage`).
  static constexpr int kPageNone = update::kPreDownloadPageNone;
  static constexpr int kPageOffer = update::kPreDownloadPageOffer;
  static constexpr int kPageProgress = update::kPreDownloadPageProgress;
  static constexpr int kPageFinish = update::kPreDownloadPageFinish;
  // The progress page's beat.
  static constexpr std::chrono::milliseconds kProgressTick{500};

 private:
  void Select(int index);
  PreDlcPage* Current();
  bool ProgressCurrent() const { return currentIndex() == kPageProgress; }
  // The engine's figures are the panel's while they are the pre-download's
  // and its progress page shows.
  bool TakesFigures(context::DownloadRun run) const {
    return run == context::DownloadRun::kPreDownload && ProgressCurrent();
  }
  void Reply(uint32_t message, int64_t wParam, int64_t lParam);
  void OnPageChanged(const context::PreDownloadPageChanged& change);
  void OnTick();
  void OnLanguageChanged();
  // Tells the game windows the panel's status when it differs from what
  // they last heard.
  void TellGame();

  MainForm& form_;
  QPointer<QStackedWidget> box_;
  PreDlcEnv env_;
  PreDlcPage none_{env_};
  PreDlcOfferPage offer_{env_};
  PreDlcProgressPage progress_{env_};
  PreDlcFinishPage finish_{env_};
  std::array<PreDlcPage*, 4> pages_{&none_, &offer_, &progress_, &finish_};
  int gameHeard_ = -1;  // the status last sent to the game windows
  QPointer<QTimer> tick_;
};

}  // namespace kvx::ui
