/*
 * Shows the remote banners as a row of equally wide pages in a scroll area, with one dot per page
 * and two arrows. Rebuild creates pages and dots from the content, and runs again when the
 * language or the content changes. Dots, arrows and the beat all end in Select, which scrolls the
 * strip and updates the buttons. The beat reaches the carousel through a shared Beat record that
 * also holds the hover flag and the hold counter, so a late tick can find out that its owner is
 * gone. All three per-banner lists use the banner's index.
 */
#include "ui/banner_carousel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeLine>
#include <QTimer>
#include <algorithm>

#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/open_link.h"
#include "ui/remote_images.h"

namespace kvx::ui {

namespace {

constexpr int kSlideMs = 240;
constexpr int kSlideFrameMs = 40;
constexpr const char kLinkKeyProperty[] = "linkKey";

// Created on first use and shared by all carousels; while it is empty, StartBeat makes a real
// timer.
BannerBeatStarter& Starter() {
  static BannerBeatStarter starter;
  return starter;
}

// The beat is a timer on the UI thread, in the window beside the pages it
// turns (`parent`) and connected to the carousel (`owner`), unless a test
// beats by hand.
// Returns the timer, or null when a test beats.
QTimer* StartBeat(QObject* parent, QObject* owner, std::function<void()> tick,
                  std::weak_ptr<const void> anchor) {
  if (Starter()) {
    Starter()(std::move(tick), std::move(anchor));
    return nullptr;
  }
  auto* timer = new QTimer(parent);
  timer->setObjectName(QStringLiteral("banner_beat"));
  timer->setInterval(kBannerBeat);
  // With the owner as context, Qt drops the connection when the carousel dies, even if the timer
  // lives on under its other parent.
  QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
  return timer;
}

// A component layout loaded into a fresh host widget.
QWidget* LoadComponent(const char* layout) {
  auto* host = new QWidget;
  std::string error;
  kit::Kit::Get().LoadLayout(layout, host, &error);
  return host;
}

}  // namespace

// Has to be called before a carousel is constructed, because the constructor is where the starter
// is consulted.
void SetBannerBeatStarter(BannerBeatStarter starter) { Starter() = std::move(starter); }

BannerCarousel::BannerCarousel(QWidget* root, const context::RemoteContent& content,
                               RemoteImages& images)
    : content_(content),
      images_(images),
      pages_(kit::FindControl<QScrollArea>(root, "scroll_pages")),
      dotList_(kit::FindControl(root, "dot_list")),
      left_(kit::FindControl<QAbstractButton>(root, "btn_scroll_left")),
      right_(kit::FindControl<QAbstractButton>(root, "btn_scroll_right")) {
  beat_->owner = this;
  if (pages_ != nullptr) {
    pages_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_->setFrameShape(QFrame::NoFrame);
    pages_->setWidgetResizable(false);
    // Enter and Leave of the viewport reach eventFilter, which pauses the beat while the mouse is
    // over the banners.
    pages_->viewport()->installEventFilter(this);
  }
  if (left_ != nullptr) {
    connect(left_, &QAbstractButton::clicked, this, [this] {
      if (current_ > 0) ChooseByHand(current_ - 1);
    });
  }
  if (right_ != nullptr) {
    connect(right_, &QAbstractButton::clicked, this, [this] {
      if (current_ + 1 < count()) ChooseByHand(current_ + 1);
    });
  }
  Rebuild();
  // The tick holds only a weak reference, so a pending beat does not keep the record alive.
  std::weak_ptr<Beat> weak = beat_;
  QObject* timerParent = pages_ != nullptr ? static_cast<QObject*>(pages_.data()) : this;
  beatTimer_ = StartBeat(
      timerParent, this, [weak] { OnBeat(weak); }, weak);
  // Needed although Rebuild calls it too: at that time beatTimer_ was still null and the call did
  // nothing.
  UpdateBeat();
}

// Only a carousel with somewhere to go beats: one banner or none leaves the
// window without a timer.
void BannerCarousel::UpdateBeat() {
  if (beatTimer_ == nullptr) return;
  if (count() > 1) {
    // Starting a running timer would restart its interval, and each Rebuild would then delay the
    // next turn.
    if (!beatTimer_->isActive()) beatTimer_->start();
  } else {
    beatTimer_->stop();
  }
}

BannerCarousel::~BannerCarousel() {
  // A beat that a test still holds finds no owner.
  beat_->owner = nullptr;
}

// Advances when nothing holds the carousel, else counts the hold down.
void BannerCarousel::OnBeat(const std::weak_ptr<Beat>& weak) {
  const std::shared_ptr<Beat> beat = weak.lock();
  if (beat == nullptr || beat->owner == nullptr || beat->hovered) return;
  // Zero still counts as held: a hold of 2 skips three beats (2, 1, 0) and the fourth advances.
  // Beats during hovering return earlier and do not use up the hold.
  if (beat->hold >= 0) {
    --beat->hold;
    return;
  }
  beat->owner->Advance();
}

void BannerCarousel::Observe(EngineModel& model) {
  connect(&model, &EngineModel::languageChanged, this, [this] { Rebuild(); });
  connect(&model, &EngineModel::remoteContentChanged, this, [this] { Rebuild(); });
}

// The slide stops first, as it would go on moving the scroll bar. Deleting the hosts takes their
// dots along, and takeWidget hands the strip back to us, so deleting it removes the pages too.
void BannerCarousel::Clear() {
  if (slide_ != nullptr) slide_->stop();
  for (const QPointer<QWidget>& host : dotHosts_) delete host;
  dotHosts_.clear();
  dots_.clear();
  pageWidgets_.clear();
  if (pages_ != nullptr) delete pages_->takeWidget();
  current_ = -1;
}

void BannerCarousel::Rebuild() {
  if (pages_ == nullptr || dotList_ == nullptr || dotList_->layout() == nullptr) return;
  Clear();
  // The arrows point the way the pages move: mirrored in right-to-left text.
  const bool mirrored = pages_->layoutDirection() == Qt::RightToLeft;
  kit::SetClass(left_, mirrored ? "btn_scroll_right" : "btn_scroll_left");
  kit::SetClass(right_, mirrored ? "btn_scroll_left" : "btn_scroll_right");
  // A page is as large as the area shows (its fixed size in the layout).
  const QSize pageSize = (pages_->minimumSize().isEmpty() ? pages_->size() : pages_->minimumSize())
                             .expandedTo(QSize(1, 1));
  pageWidth_ = pageSize.width();
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const int entries = static_cast<int>(content_.banners.size());
  for (int i = 0; i < entries; ++i) {
    const context::BannerEntry& banner = content_.banners[i];
    QWidget* dotHost = LoadComponent("main/scroll_dot.xml");
    auto* dot = kit::FindControl<QAbstractButton>(dotHost, "btn_dot");
    // A plain button stands in when the layout has none, so that dots_ keeps one entry per banner.
    if (dot == nullptr) {
      dot = new QPushButton(dotHost);
      dot->setObjectName(QStringLiteral("btn_dot"));
    }
    dot->setCursor(Qt::PointingHandCursor);
    connect(dot, &QAbstractButton::clicked, this, [this, i] { ChooseByHand(i); });
    dotList_->layout()->addWidget(dotHost);
    dotHosts_.push_back(dotHost);
    dots_.push_back(dot);

    QWidget* page = LoadComponent("main/scroll_page.xml");
    page->setFixedSize(pageSize);
    page->setProperty(kLinkKeyProperty, QString::fromStdString(banner.linkKey));
    if (auto* image = kit::FindControl<QLabel>(page, "bk_image")) {
      image->setFixedSize(pageSize);
      image->setCursor(Qt::PointingHandCursor);
      // Lets eventFilter see presses on the image and read the link key stored on it.
      image->installEventFilter(this);
      image->setProperty(kLinkKeyProperty, QString::fromStdString(banner.linkKey));
      images_.Show(image, banner.image);
    }
    row->addWidget(page);
    pageWidgets_.push_back(page);
  }
  // Three banners on 400 pixel pages make a strip 1200 wide. The area does not resize its widget,
  // so the size must be set here.
  strip->setFixedSize(pageSize.width() * std::max(entries, 1), pageSize.height());
  pages_->setWidget(strip);
  pages_->setVisible(entries > 0);
  dotList_->setVisible(entries > 0);
  if (left_ != nullptr) left_->setVisible(entries > 0);
  if (right_ != nullptr) right_->setVisible(entries > 0);
  // Jumps without a slide, since the old position means nothing for the new strip.
  if (entries > 0) Select(0, false);
  UpdateBeat();
}

void BannerCarousel::Select(int index, bool animated) {
  if (index < 0 || index >= count() || pages_ == nullptr) return;
  for (int i = 0; i < count(); ++i) {
    // The dot of the shown page is the disabled one, so it cannot be chosen again.
    if (dots_[i] != nullptr) dots_[i]->setEnabled(i != index);
  }
  QScrollBar* bar = pages_->horizontalScrollBar();
  // With 400 pixel pages, index 2 scrolls to 800.
  const int target = index * pageWidth_;
  // Two time lines running at once would pull the bar in different directions.
  if (slide_ != nullptr) slide_->stop();
  if (animated) {
    // 25 frames a second over a quarter second: smooth enough for a slide, and a
    // handful of repaints while the launcher otherwise rests.
    auto* slide = new QTimeLine(kSlideMs, this);
    slide->setUpdateInterval(kSlideFrameMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // Starts where the bar stands now, so a slide that interrupts another continues without a
    // jump.
    slide->setFrameRange(bar->value(), target);
    connect(slide, &QTimeLine::frameChanged, bar, [bar](int value) { bar->setValue(value); });
    connect(slide, &QTimeLine::finished, slide, &QObject::deleteLater);
    slide_ = slide;
    slide->start();
  } else {
    bar->setValue(target);
  }
  // Updated at once rather than when the slide ends, so a quick second click counts from the new
  // page.
  current_ = index;
  const bool several = count() > 1;
  // The arrows stop at both ends; only Advance wraps around.
  if (left_ != nullptr) left_->setEnabled(several && index > 0);
  if (right_ != nullptr) right_->setEnabled(several && index + 1 < count());
}

// Each choice sets the full hold again, giving the visitor time before the beat turns pages.
void BannerCarousel::ChooseByHand(int index) {
  Select(index, true);
  beat_->hold = kBannerHoldBeats;
}

void BannerCarousel::Advance() {
  // Nobody sees a hidden or minimised window: it rests.
  if (pages_ == nullptr || !pages_->isVisible() || pages_->window()->isMinimized()) return;
  // With three banners the beat goes 0, 1, 2 and back to 0; a single one would just select itself.
  if (count() > 0) Select((current_ + 1) % count(), true);
}

bool BannerCarousel::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      if (pages_ != nullptr && watched == pages_->viewport()) beat_->hovered = true;
      break;
    case QEvent::Leave:
      if (pages_ != nullptr && watched == pages_->viewport()) beat_->hovered = false;
      break;
    case QEvent::MouseButtonPress:
      // Only widgets carrying a link key react. The press is consumed here, while hover events are
      // passed on.
      if (watched->property(kLinkKeyProperty).isValid()) {
        OpenLinkKey(content_, watched->property(kLinkKeyProperty).toString().toStdString());
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kvx::ui
