// The banner carousel of the main window: one page per banner of the
// configuration in "scroll_pages" (scrolled sideways, one page wide), one dot
// per page in "dot_list", the buttons "btn_scroll_left" and
// "btn_scroll_right". A beat on the worker advances it every two seconds;
// a manual choice (dot, button) holds it for four beats, and so does the
// mouse resting on a page. Rebuilt after a language switch and when the
// remote content is refreshed.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/remote_content.h"
#include "ui/main_form.h"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QTimeLine;
class QTimer;

namespace kvx::ui {

class RemoteImages;

inline constexpr std::chrono::milliseconds kBannerBeat{2000};
// Beats skipped after a manual choice before the carousel moves again.
inline constexpr int kBannerHoldBeats = 3;

// Starts the carousel's beat: `tick` on the UI thread every kBannerBeat
// (a timer of the carousel). Tests replace it to beat by hand; an empty
// starter restores the timer.
using BannerBeatStarter =
    std::function<void(std::function<void()> tick, std::weak_ptr<const void> anchor)>;
void SetBannerBeatStarter(BannerBeatStarter starter);

class BannerCarousel : public QObject, public MainFormPart {
 public:
  BannerCarousel(QWidget* root, const context::RemoteContent& content, RemoteImages& images);
  ~BannerCarousel() override;

  void Observe(EngineModel& model) override;
  void Rebuild();
  // Shows page `index` (ignored when out of range), sliding there when
  // `animated`.
  void Select(int index, bool animated);
  // A manual choice: select and hold the automatic advance.
  void ChooseByHand(int index);
  int current() const { return current_; }
  int count() const { return static_cast<int>(dots_.size()); }
  int holdBeats() const { return beat_->hold; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // UI thread only; shared with the beat so that a beat after the carousel
  // is gone does nothing.
  struct Beat {
    int hold = -1;
    bool hovered = false;
    BannerCarousel* owner = nullptr;
  };
  static void OnBeat(const std::weak_ptr<Beat>& weak);
  void Advance();
  void Clear();
  void UpdateBeat();

  const context::RemoteContent& content_;
  RemoteImages& images_;
  QPointer<QScrollArea> pages_;
  QPointer<QWidget> dotList_;
  QPointer<QAbstractButton> left_;
  QPointer<QAbstractButton> right_;
  QPointer<QTimeLine> slide_;
  std::vector<QPointer<QWidget>> pageWidgets_;
  std::vector<QPointer<QAbstractButton>> dots_;
  std::vector<QPointer<QWidget>> dotHosts_;
  int current_ = -1;
  int pageWidth_ = 1;
  std::shared_ptr<Beat> beat_ = std::make_shared<Beat>();
  QPointer<QTimer> beatTimer_;  // null while a test beats by hand
};

}  // namespace kvx::ui
