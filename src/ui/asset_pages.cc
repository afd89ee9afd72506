/*
 * Fills the asset pages' controls with texts, figures and bar positions. EnsureLoaded loads a
 * page's layout and then runs Initialize, which looks the controls up by name; a control may be
 * missing, so direct uses are guarded by null checks. The download page stores the last counts,
 * speed and remaining time, and its Render methods build the texts from them together with the
 * engine's current state. Its bar moves through MoveBar, which keeps it from falling until
 * BeginRun or the first apply report lowers the floor.
 */
#include "ui/asset_pages.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>

#include "ui/engine_status.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/text_format.h"
#include "ui/size_format.h"

namespace kvx::ui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString Formatted(const char* id, const std::string& value) {
  return Q(kit::FormatText(kit::Kit::Get().Text(id), {value}));
}

// A negative total counts as complete as well, and the division never sees a zero.
double Percent(int64_t done, int64_t total) {
  return total <= 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
}

}  // namespace

std::string FormatDownloadFigure(int64_t done, int64_t total, bool percentFirst) {
  const std::string doneText = FormatSize(static_cast<uint64_t>(done));
  const std::string totalText = FormatSize(static_cast<uint64_t>(total));
  char figure[128];
  // The number is padded to five characters: 1 of 4 gives "25.00%", 1 of 20 gives " 5.00%", or "%
  // 5.00" with the sign first. snprintf cuts an overlong figure instead of overrunning the buffer.
  std::snprintf(figure, sizeof figure, percentFirst ? "%%%5.2f (%s/%s)" : "%5.2f%% (%s/%s)",
                Percent(done, total), doneText.c_str(), totalText.c_str());
  return figure;
}

int DownloadPercent(int64_t done, int64_t total) {
  // The cast truncates rather than rounds: 999 of 1000 is 99.9 and gives 99. The clamp covers a
  // done count above the total.
  return std::clamp(static_cast<int>(Percent(done, total)), 0, 100);
}

TabAsset::TabAsset(std::string layout) : layout_(std::move(layout)) {}

void TabAsset::EnsureLoaded() {
  if (loaded_) return;
  // Set before loading, so a layout that fails to load is not tried again on the next call.
  loaded_ = true;
  std::string error;
  // A page without its layout stays empty; every control use checks for it.
  kit::Kit::Get().LoadLayout(layout_, this, &error);
  Initialize();
}

// ---- install folder -------------------------------------------------------

TabAssetSetup::TabAssetSetup(std::function<std::string()> folder, std::function<void()> change)
    : TabAsset("main/tab_asset_setup.xml"),
      folder_(std::move(folder)),
      change_(std::move(change)) {}

// Ends with Refresh, so the texts are filled in as soon as the controls are known.
void TabAssetSetup::Initialize() {
  title_ = kit::FindControl(this, "text_title");
  path_ = kit::FindControl(this, "text_set_path");
  if (auto* change = kit::FindControl<QAbstractButton>(this, "btn_set_path")) {
    connect(change, &QAbstractButton::clicked, this, [this] {
      if (change_) change_();
    });
  }
  Refresh();
}

void TabAssetSetup::ForgetControls() {
  title_ = nullptr;
  path_ = nullptr;
}

// Asks folder_ again on each call, so a folder changed since the last one shows up; without a
// callback the path is blank.
void TabAssetSetup::Refresh() {
  kit::SetTextId(title_, "STRING_SET_PATH");
  kit::SetText(path_, Q(folder_ ? folder_() : std::string()));
}

// ---- download -------------------------------------------------------------

TabAssetDownload::TabAssetDownload(const EngineStatus& engine, std::function<void()> togglePause)
    : TabAsset("main/tab_asset_download.xml"),
      engine_(engine),
      togglePause_(std::move(togglePause)) {}

void TabAssetDownload::Initialize() {
  info_ = kit::FindControl(this, "text_download_info");
  time_ = kit::FindControl(this, "text_download_time");
  speedText_ = kit::FindControl(this, "text_download_speed");
  bar_ = kit::FindControl<QProgressBar>(this, "progress");
  control_ = kit::FindControl<QAbstractButton>(this, "btn_download_ctrl");
  for (QWidget* label : {info_.data(), time_.data(), speedText_.data()}) kit::SetText(label, {});
  if (bar_ != nullptr) bar_->setValue(0);
  total_ = done_ = speed_ = 0;
  remaining_ = 0;
  floor_ = 0;
  if (control_ != nullptr) {
    connect(control_, &QAbstractButton::clicked, this, [this] { ClickPause(); });
  }
}

// Drops the stored figures along with the controls, so RenderInfo writes nothing until SetProgress
// brings a new total. The floor and the apply flag are left for BeginRun to reset.
void TabAssetDownload::ForgetControls() {
  info_ = time_ = speedText_ = nullptr;
  bar_ = nullptr;
  control_ = nullptr;
  total_ = done_ = speed_ = 0;
  remaining_ = 0;
}

void TabAssetDownload::Refresh() {
  kit::SetText(info_, QStringLiteral(" "));
  kit::SetText(speedText_, {});
  kit::SetTextId(time_, "STRING_RESOURCE_WAITING");
  // Brings back the button that ApplyProgress hid in an earlier run.
  if (control_ != nullptr) control_->show();
  // A run that ends while paused clears the engine's flag without a
  // message, so the button follows the flag here.
  const bool paused = engine_.Current().paused;
  kit::SetClass(control_, paused ? "btn_continue" : "btn_pause");
  if (paused) {
    // While paused no figures come: show the last ones.
    RenderInfo();
    RenderSpeed();
    RenderTime();
  }
}

// Lowers the floor before the new run's first figures, which MoveBar would otherwise ignore while
// they are below the old position. The button is enabled again in case a click of the previous run
// was never answered.
void TabAssetDownload::BeginRun() {
  floor_ = 0;
  applying_ = false;
  if (bar_ != nullptr) bar_->setValue(0);
  if (control_ != nullptr) control_->setEnabled(true);
}

void TabAssetDownload::SetProgress(int64_t total, int64_t done) {
  total_ = total;
  done_ = done;
  RenderInfo();
  // During the apply stage the bar belongs to ApplyProgress; a late download figure changes only
  // the text.
  if (!applying_) MoveBar(DownloadPercent(done, total));
}

void TabAssetDownload::SetSpeed(int64_t speed, int64_t remaining) {
  speed_ = speed;
  // Clamped before narrowing, so a negative time becomes 0 and a huge one INT32_MAX instead of
  // wrapping.
  remaining_ = static_cast<int32_t>(std::clamp<int64_t>(remaining, 0, INT32_MAX));
  RenderInfo();
  RenderSpeed();
  RenderTime();
}

// Ends the wait that ClickPause began by disabling the button, whichever state the engine reports.
void TabAssetDownload::SetPaused(bool paused) {
  if (control_ == nullptr) return;
  control_->setEnabled(true);
  kit::SetClass(control_, paused ? "btn_continue" : "btn_pause");
  if (paused) kit::SetText(speedText_, Formatted("STRING_DOWNLOAD_SPEED", "0.00KB"));
}

void TabAssetDownload::ApplyProgress(int percent) {
  if (control_ != nullptr) control_->hide();
  // Only the first apply report drops the floor: the bar may fall from 100 to 3 here, but later
  // reports can only raise it.
  if (!applying_) {
    applying_ = true;
    floor_ = 0;
  }
  MoveBar(percent);
}

// Disabled until the engine answers, so a second click does nothing.
void TabAssetDownload::ClickPause() {
  if (control_ == nullptr || !control_->isEnabled()) return;
  control_->setEnabled(false);
  if (togglePause_) togglePause_();
}

void TabAssetDownload::RenderInfo() {
  // Without a known total there is no figure to show, so the present text stays.
  if (total_ <= 0) return;
  std::string figure = FormatDownloadFigure(done_, total_, kit::Kit::Get().language() == "tr");
  // In right-to-left text the figure is isolated so its parentheses and
  // slash keep their order.
  if (layoutDirection() == Qt::RightToLeft) figure = "\u2066" + figure + "\u2069";
  // Read at each rendering, since the same page serves game and launcher runs; the launcher text
  // needs both a kind other than kBase and the launcher as target.
  const EngineSnapshot engine = engine_.Current();
  const bool launcherRun =
      engine.kind != update::StateKind::kBase && engine.target == update::kLauncherTarget;
  kit::SetText(
      info_, Formatted(launcherRun ? "STRING_DOWNLOAD_LAUNCHER" : "STRING_DOWNLOAD_ASSET", figure));
}

void TabAssetDownload::RenderSpeed() {
  // Paused shows zero but leaves speed_ alone, so the last measured speed is still stored.
  const bool paused = engine_.Current().paused;
  const uint64_t speed = paused ? 0 : static_cast<uint64_t>(speed_);
  kit::SetText(speedText_, Formatted("STRING_DOWNLOAD_SPEED",
                                     paused ? std::string("0.00KB") : FormatSize(speed)));
}

void TabAssetDownload::RenderTime() {
  kit::SetText(time_, Formatted("STRING_DOWNLOAD_TIME", FormatDuration(remaining_)));
}

// Reports of 40, 35 and 50 show 40, 40 and 50. The floor rises even when the layout has no bar.
void TabAssetDownload::MoveBar(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent < floor_) return;
  floor_ = percent;
  if (bar_ != nullptr) bar_->setValue(percent);
}

// ---- file check -----------------------------------------------------------

TabAssetCheck::TabAssetCheck() : TabAsset("main/tab_asset_check.xml") {}

void TabAssetCheck::Initialize() {
  counter_ = kit::FindControl(this, "text_check_asset");
  bar_ = kit::FindControl<QProgressBar>(this, "progress");
  kit::SetText(counter_, {});
  if (bar_ != nullptr) bar_->setValue(0);
}

void TabAssetCheck::ForgetControls() {
  counter_ = nullptr;
  bar_ = nullptr;
}

// Unlike the download bar this one has no floor, so a new check can start again from 0.
void TabAssetCheck::ApplyProgress(int percent) {
  kit::SetText(counter_, {});
  if (bar_ != nullptr) bar_->setValue(std::clamp(percent, 0, 100));
}

}  // namespace kvx::ui
