/*
 * Runs the frameless main window: it loads the skin, wires the buttons and turns engine signals,
 * window messages and clicks into texts, pages and download runs. Initialize must follow the
 * constructor, which loads no layout. RefreshGameButton gathers the inputs and lets
 * DecideGameButton choose text, page and automatic run; ClickGameButton later acts on the text id
 * shown. Closing passes through RequestClose and ContinueClose and ends in LM_HIDE_WINDOW or
 * LM_EXIT, which come back through HandleMessage. Content, icon and tray can wait until after the
 * first paint.
 */
#include "ui/main_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "patch/exit_flag.h"
#include "platform/platform.h"
#include "ui/asset_pages.h"
#include "ui/banner_carousel.h"
#include "ui/game_button.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/window_stack.h"
#include "ui/link_bar.h"
#include "ui/modal_dialog.h"
#include "ui/news_tabs.h"
#include "ui/predlc_panel.h"
#include "ui/remote_images.h"
#include "ui/setup_path_form.h"
#include "ui/tray_icon.h"
#include "ui/ui_automation.h"
#include "ui/web_view.h"
#include "update/enter_game_state.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::ui {

namespace {

// Set once Initialize has succeeded and cleared on close or destruction, so Instance() gives null
// outside that span.
QPointer<MainForm> instance;
// The caption strip of the frameless window that moves it.
constexpr int kCaptionHeight = 30;
// A window that has not painted by then (one the window manager keeps
// minimised) gets its content, icon and tray all the same.
constexpr std::chrono::milliseconds kLatestContent{1000};

// The position in this list is the page's index in the box; page 0 is the one shown at startup.
const char* const kPreDownloadLayouts[] = {"main/tab_predlc_none.xml", "main/tab_predlc_before.xml",
                                           "main/tab_predlc_download.xml",
                                           "main/tab_predlc_finish.xml"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Holds the layout a page still has to load; ShowPage removes it when it loads the page.
constexpr const char* kPageLayoutProperty = "kvxPageLayout";

// The pages start empty and load their layout when first shown: the window
// appears sooner, and a page never shown costs nothing.
void FillTabBox(QStackedWidget* box, const char* const* layouts, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    auto* page = new QWidget;
    page->setProperty(kPageLayoutProperty, QString::fromLatin1(layouts[i]));
    box->addWidget(page);
  }
}

}  // namespace

MainForm* MainForm::Instance() { return instance.data(); }

MainForm::MainForm(update::UpdateServices& services, const EngineStatus& engine, UiReports reports)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      services_(services),
      controller_(services),
      engine_(engine),
      reports_(std::move(reports)) {
  setObjectName(QStringLiteral("Launcher"));
  setWindowTitle(QStringLiteral("Launcher"));
  ObserveModel();
}

void MainForm::ObserveModel() {
  connect(&model_, &EngineModel::stateChanged, this, [this] {
    RefreshTitles();
    RefreshGameButton();
  });
  connect(&model_, &EngineModel::gameUpdateFound, this, [this] { RefreshGameButton(); });
  connect(&model_, &EngineModel::languageChanged, this, [this] { OnLanguageChanged(); });
  connect(&model_, &EngineModel::applyProgress, this,
          [this](int percent) { OnApplyProgress(percent); });
  connect(&model_, &EngineModel::downloadSpeed, this,
          [this](const context::DownloadSpeed& speed) { OnDownloadSpeed(speed); });
  connect(&model_, &EngineModel::downloadProgress, this,
          [this](const context::DownloadProgress& progress) { OnDownloadProgress(progress); });
  connect(&model_, &EngineModel::downloadPaused, this,
          [this](const context::DownloadPaused& paused) { OnDownloadPaused(paused); });
  connect(&model_, &EngineModel::showWindowRequested, this, [this] { ShowWindow(0, 0); });
  connect(&model_, &EngineModel::hideWindowRequested, this, [this] { HideWindow(); });
}

// The order of adding matters: HandleMessage offers each message to the parts in this order, and
// the first to accept it ends the search.
void MainForm::AddPart(std::unique_ptr<MainFormPart> part) {
  part->Observe(model_);
  parts_.push_back(std::move(part));
}

MainForm::~MainForm() {
  ForgetAssetPages();
  if (instance == this) instance = nullptr;
  if (DefaultOwner() == this) SetDefaultOwner(nullptr);
  // After a regular close closeEvent has already withdrawn the window, so this covers a window
  // destroyed without one.
  if (!closed_) services_.context.SetMainWindow(0);
}

// Loads the skin, wires the title bar buttons and builds the panels before the window is made
// known to others. When the skin fails to load it returns false before registering anything, so
// Instance() and the default owner stay as they were. Buttons the skin lacks are skipped.
bool MainForm::Initialize(std::string* error, ContentTiming content) {
  root_ = kit::Kit::Get().LoadLayout("main/skin.xml", this, error);
  if (root_ == nullptr) return false;
  if (auto* settings = kit::FindControl<QAbstractButton>(root_, "btn_settings")) {
    connect(settings, &QAbstractButton::clicked, this, [this] { OpenSettings(); });
  }
  if (auto* closeButton = kit::FindControl<QAbstractButton>(root_, "btn_close")) {
    connect(closeButton, &QAbstractButton::clicked, this, [this] { RequestClose(); });
  }
  if (auto* minimise = kit::FindControl<QAbstractButton>(root_, "minbtn")) {
    connect(minimise, &QAbstractButton::clicked, this, [this] { showMinimized(); });
  }
  RefreshTitles();
  BuildAssetPanel();
  BuildPreDownloadPanel();
  if (content == ContentTiming::kWithWindow) {
    BuildContentParts();
    BuildDesktopParts();
  } else {
    contentPending_ = true;
    // Both this timer and the first paint lead to AfterFirstPaint. Whichever comes first clears
    // contentPending_, so the other one does not build the content twice.
    QTimer::singleShot(kLatestContent, this, [this] { AfterFirstPaint(); });
  }
  instance = this;
  SetDefaultOwner(this);
  // Other processes address the window by the launcher's process id.
  services_.context.SetMainWindow(QCoreApplication::applicationPid());
  telemetry::ReportWindowOpened(reports_);
  // This can start a download run at once, when the decision asks for an automatic one, so it
  // comes after the panels are built and the window is registered.
  RefreshGameButton();
  automation_ = UiAutomation::FromEnvironment(this);
  return true;
}

void MainForm::BuildAssetPanel() {
  gameButton_ = kit::FindControl(root_, "btn_game");
  assetTabs_ = kit::FindControl<QStackedWidget>(root_, "tab_assets");
  if (gameButton_ == nullptr || assetTabs_ == nullptr) {
    // The button and the page box are used as a pair: when one is missing both become null, and
    // the later null checks switch the whole panel off.
    gameButton_ = nullptr;
    assetTabs_ = nullptr;
    return;
  }
  savedButtonTextId_.clear();
  context::LauncherContext* context = &services_.context;
  // The order of these calls fixes each page's index, which must match the kAssetPage constants;
  // downloadPage() relies on it to find a TabAssetDownload.
  assetTabs_->addWidget(new TabAsset("main/tab_asset_none.xml"));
  assetTabs_->addWidget(new TabAssetSetup([context] { return context->settings.gamePath; },
                                          [this] { OpenSetupPath(); }));
  assetTabs_->addWidget(new TabAssetDownload(engine_, [this] { controller_.TogglePause(); }));
  assetTabs_->addWidget(new TabAssetCheck);
  if (auto* button = qobject_cast<QAbstractButton*>(gameButton_)) {
    connect(button, &QAbstractButton::clicked, this, [this] { ClickGameButton(); });
  }
  // ButtonInputs reads the button's current text id, so the button gets one before the first
  // refresh. It stays disabled until that refresh decides.
  kit::SetTextId(gameButton_, "STRING_START_GAME");
  gameButton_->setEnabled(false);
  SelectAssetPage(kAssetPageNone);
}

// Null when the panel is off, the index is out of range or the page is not a TabAsset, so callers
// can test the result alone.
TabAsset* MainForm::assetPage(int index) const {
  return assetTabs_ == nullptr ? nullptr : dynamic_cast<TabAsset*>(assetTabs_->widget(index));
}

TabAssetDownload* MainForm::downloadPage() const {
  return dynamic_cast<TabAssetDownload*>(assetPage(kAssetPageDownload));
}

void MainForm::SelectAssetPage(int index) {
  TabAsset* page = assetPage(index);
  if (page == nullptr) return;
  // The index is read before the switch, because BeginRun must happen only on entering the
  // download page. A refresh while that page is already showing leaves the run's figures alone and
  // only calls Refresh.
  const int before = assetTabs_->currentIndex();
  page->EnsureLoaded();
  kit::SelectPage(assetTabs_, index);
  if (index == kAssetPageDownload && before != index) downloadPage()->BeginRun();
  page->Refresh();
}

// Covers the four pages BuildAssetPanel adds. Pages never loaded are passed over, and a missing
// panel makes every lookup null.
void MainForm::ForgetAssetPages() {
  for (int index = 0; index < 4; ++index) {
    TabAsset* page = assetPage(index);
    if (page != nullptr && page->loaded()) page->ForgetControls();
  }
}

// Asset pages load themselves through SelectAssetPage; pages of other boxes load here from their
// layout property. Apart from the asset box, `box` must not be null.
QWidget* MainForm::ShowPage(QStackedWidget* box, int index) {
  if (box != nullptr && box == assetTabs_) {
    SelectAssetPage(index);
    return assetPage(index);
  }
  QWidget* page = box->widget(index);
  if (page == nullptr) return nullptr;
  const QString layout = page->property(kPageLayoutProperty).toString();
  if (!layout.isEmpty()) {
    // Setting an invalid QVariant removes the property, so the layout is loaded into the page
    // once, however often the page is shown.
    page->setProperty(kPageLayoutProperty, QVariant());
    std::string error;
    kit::Kit::Get().LoadLayout(layout.toStdString(), page, &error);
  }
  kit::SelectPage(box, index);
  return page;
}

void MainForm::BuildPreDownloadPanel() {
  auto* box = kit::FindControl<QStackedWidget>(root_, "tab_predlc");
  if (box == nullptr) return;
  FillTabBox(box, kPreDownloadLayouts, std::size(kPreDownloadLayouts));
  // Page 0 is loaded before the panel is created, so the panel starts with a filled page.
  ShowPage(box, 0);
  AddPart(std::make_unique<PreDlcPanel>(
      *this, box, PreDlcEnv{services_, controller_, engine_, reports_, this, box}));
}

// The icon and the tray: both decode the icon image and the tray asks the
// display for a status area, work the window's first frame need not wait for.
void MainForm::BuildDesktopParts() {
  // The icon is set first because BuildTrayWhenReady hands windowIcon() to the tray.
  setWindowIcon(QIcon(QStringLiteral("skin:public/app_icon.png")));
  BuildTrayWhenReady();
}

// Asks again every 50 milliseconds while trayReady_ says no; without a trayReady_ function the
// tray is built at once. Until then tray_ is null, which is why its users test it.
void MainForm::BuildTrayWhenReady() {
  if (trayReady_ && !trayReady_()) {
    QTimer::singleShot(50, this, [this] { BuildTrayWhenReady(); });
    return;
  }
  tray_ = std::make_unique<TrayIcon>(
      this, windowIcon(), [this](uint32_t message) { kit::SendWindowMessage(this, message); });
}

// Runs one step now and queues the rest. The five steps of a delayed start thus take five turns:
// the first in the current one, the other four through queued calls.
void MainForm::RunInTurns(std::vector<std::function<void()>> steps, size_t next) {
  if (next >= steps.size()) return;
  steps[next]();
  if (next + 1 == steps.size()) return;
  // With the window as context object, Qt drops the queued call if the window is destroyed first,
  // so no step runs on a dead window.
  QMetaObject::invokeMethod(
      this, [this, steps = std::move(steps), next] { RunInTurns(steps, next + 1); },
      Qt::QueuedConnection);
}

// The window's content beside the game: link bar, banners, news and the
// activity page, each a part that rebuilds itself on the model's signals.
void MainForm::BuildContentParts() {
  for (const std::function<void()>& step : ContentSteps()) step();
}

// Returns the building steps in the order they must run, for use either in one go or one per turn.
// Nothing is built by this call itself.
std::vector<std::function<void()>> MainForm::ContentSteps() {
  // The steps may run later (one per turn): they hold pointers to what
  // lives as long as the window, never references to these locals.
  context::LauncherContext* context = &services_.context;
  const context::RemoteContent* content = &context->remoteContent.Get();
  return {
      [this, context, content] {
        // The banner step dereferences images_, so this step has to come before it.
        images_ = std::make_unique<RemoteImages>(
            base::JoinPath(context->BaseFolder(), "cache/images"), controller_.ImageFetcher());
        AddPart(std::make_unique<LinkBar>(root_, *content, reports_));
      },
      [this, content] { AddPart(std::make_unique<BannerCarousel>(root_, *content, *images_)); },
      [this, content] { AddPart(std::make_unique<NewsTabs>(root_, *content)); },
      [this, context] {
        AddPart(std::make_unique<WebViewPart>(root_, *context));
        // Set in the last step, so the property becomes true only when all content parts exist.
        setProperty(kContentBuiltProperty, true);
      },
  };
}

void MainForm::RefreshTitles() {
  context::LauncherContext& context = services_.context;
  kit::SetTextId(kit::FindControl(root_, "wnd_title"), "STRING_GAME_TITLE");
  kit::SetText(kit::FindControl(root_, "text_version"), Q(context.VersionsSnapshot().gameDisplay));
  const auto& titles = context.remoteContent.Get().titleTexts;
  // The key "title_main" fills the control "text_title_main". A title missing from the
  // configuration empties its control, so no text of the former language stays behind.
  for (const char* key : {"title_main", "title_sub"}) {
    const auto found = titles.find(key);
    kit::SetText(kit::FindControl(root_, (std::string("text_") + key).c_str()),
                 found == titles.end() ? QString() : Q(found->second));
  }
}

bool MainForm::GameRunning() const {
  return platform::IsInstanceLockHeld(update::kGameInstanceLockName);
}

void MainForm::StartRun(bool launchAfter) { controller_.StartGameRun(launchAfter); }

void MainForm::Report(telemetry::GameButtonAction action) {
  telemetry::ReportGameButton(reports_, action);
}

// Collects all that DecideGameButton needs, without changing anything. It needs a game button,
// whose text id is one of the inputs.
GameButtonInputs MainForm::ButtonInputs() const {
  const context::LauncherContext& context = services_.context;
  GameButtonInputs in;
  // One snapshot serves all engine fields, so busy, kind, target and paused belong to the same
  // moment.
  const EngineSnapshot engine = engine_.Current();
  in.busy = engine.Busy();
  in.kind = engine.kind;
  in.target = engine.target;
  in.paused = engine.paused;
  in.installed = context.IsGameInstalled();
  in.interrupted = context.IsGameUpdateInterrupted();
  const context::Versions versions = context.VersionsSnapshot();
  // Both versions must be known, and any difference counts, not just a higher number: installed
  // "1.5" against remote "1.4" gives true. An empty version on either side gives false.
  in.updateAvailable = !versions.remoteGame.empty() && !versions.game.empty() &&
                       versions.remoteGame != versions.game;
  in.autoUpdate = context.settings.autoUpdate;
  in.stateFailed = context.flow.stateFailed();
  in.messageBoxOpen = context.flow.messageBoxOpen();
  in.messageBoxShownThisRun = context.flow.messageBoxShownThisRun();
  in.gameRunning = GameRunning();
  in.currentTextId = kit::TextIdOf(gameButton_);
  return in;
}

// What the button says once the download runs again.
std::string MainForm::UnpausedButtonTextId() const {
  // Puts the same question as a refresh but with paused forced to false, for the case where the
  // paused text is showing and no earlier text was saved.
  GameButtonInputs in = ButtonInputs();
  in.paused = false;
  return DecideGameButton(in).textId;
}

void MainForm::RefreshGameButton() {
  if (gameButton_ == nullptr || assetTabs_ == nullptr) return;
  const GameButtonView view = DecideGameButton(ButtonInputs());
  // Nothing is paused between runs: a text saved by a run that ended
  // paused must not come back later.
  if (!engine_.Current().Busy()) savedButtonTextId_.clear();
  kit::SetTextId(gameButton_, view.textId);
  gameButton_->setEnabled(view.enabled);
  // Text, state and page are in place before an automatic run starts below, so signals from that
  // run find the window up to date.
  SelectAssetPage(view.page);
  // The automatic paths report first, then start.
  if (view.autoRun == AutoRun::kContinueDownload) {
    Report(telemetry::GameButtonAction::kContinue);
    StartRun(true);
  } else if (view.autoRun == AutoRun::kUpdate) {
    Report(telemetry::GameButtonAction::kUpdate);
    StartRun(true);
  }
}

// The text id on the button selects the action, so what the player reads is what happens. An id
// not listed here, such as STRING_DLC_PAUSED, does nothing. A running game is checked first and
// only brings up a notice.
void MainForm::ClickGameButton() {
  if (gameButton_ == nullptr) return;
  context::LauncherContext& context = services_.context;
  if (GameRunning()) {
    context::MessageBoxRequest box = context::ErrorNotice("STRING_ERROR_EXCEED_MAX_GAME_INSTANCE");
    context.ShowMessageBox(std::move(box));
    return;
  }
  const std::string id = kit::TextIdOf(gameButton_);
  if (id == "STRING_GET_GAME") {
    std::error_code ec;
    std::filesystem::create_directories(context.settings.gamePath, ec);
    StartRun(true);
    Report(telemetry::GameButtonAction::kInstall);
  } else if (id == "STRING_START_GAME") {
    StartRun(true);
    Report(telemetry::GameButtonAction::kPlay);
  } else if (id == "STRING_DOWNLOAD_CONTINUE") {
    StartRun(true);
    Report(telemetry::GameButtonAction::kContinue);
  } else if (id == "STRING_UPDATE_GAME") {
    StartRun(true);
    Report(telemetry::GameButtonAction::kUpdate);
  }
}

// The install path dialog; confirming starts the download (the game is
// not started at its end: the player presses the button for that).
SetupPathForm* MainForm::OpenSetupPath() {
  // The answer may come after the window has gone; the QPointer is then null and the answer is
  // dropped.
  QPointer<MainForm> self(this);
  return ShowBuiltDialog(
      new SetupPathForm(this, services_.context, controller_, [self](int install) {
        if (self != nullptr && install == 1) self->InstallConfirmed();
      }));
}

void MainForm::InstallConfirmed() {
  std::error_code ec;
  std::filesystem::create_directories(services_.context.settings.gamePath, ec);
  StartRun(false);
  Report(telemetry::GameButtonAction::kInstall);
}

void MainForm::OpenSettings() {
  if (!settingsOpener_) return;
  context::LauncherContext& context = services_.context;
  // Tells whether an automatic update could start now. It is evaluated before the dialog and again
  // after it, and uses the window, so the callback must check `self` first.
  auto autoUpdatePossible = [this, &context] {
    return context.settings.autoUpdate && !context.flow.stateFailed() &&
           !context.flow.messageBoxOpen() && !GameRunning();
  };
  const bool before = autoUpdatePossible();
  QPointer<MainForm> self(this);
  settingsOpener_(this, [self, before, autoUpdatePossible](int result) {
    if (self == nullptr) return;
    // Refreshes only when the dialog returned non-zero and turned "not possible" into "possible",
    // for example by switching autoUpdate on. If it was possible before, the button is left alone.
    if (result != 0 && !before && autoUpdatePossible()) self->RefreshGameButton();
  });
}

void MainForm::RequestClose() {
  context::LauncherContext& context = services_.context;
  const EngineSnapshot engine = engine_.Current();
  // The question is asked only when closing would not just hide the window and a run or
  // pre-download is active. With closeToHide set, work goes on behind the hidden window and
  // nothing is asked.
  if (!context.settings.closeToHide && (engine.Busy() || engine.preDownload)) {
    context::MessageBoxRequest box;
    box.title = context::UiText::Id("STRING_NOTICE");
    box.content = context::UiText::Id("STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
    box.yesButton = context::UiText::Id("STRING_CONFIRM");
    box.noButton = context::UiText::Id("STRING_CANCEL");
    box.style = context::kMessageBoxSwapButtons;
    QPointer<MainForm> self(this);
    box.done = [self](int yes) {
      if (self != nullptr && yes == 1) self->ContinueClose();
    };
    context.ShowMessageBox(std::move(box));
    return;
  }
  ContinueClose();
}

void MainForm::ContinueClose() {
  context::LauncherContext& context = services_.context;
  // When the flow hands out the close question, the choice is stored first and then acted on;
  // otherwise the stored closeToHide decides directly.
  if (context.flow.TakeCloseQuestion()) {
    context::OptionsBoxRequest box;
    box.question = context::UiText::Id("STRING_SHUT_OPTION_NOTICE");
    box.groupName = "shutdown_options";
    box.options = {context::UiText::Id("STRING_SHUT_OPTION_TRAYICON"),
                   context::UiText::Id("STRING_SHUT_OPTION_EXIT")};
    box.button = context::UiText::Id("STRING_CONFIRM");
    QPointer<MainForm> self(this);
    box.done = [self](int choice) {
      if (self == nullptr) return;
      context::LauncherContext& ctx = self->services_.context;
      // Choice 1 is the second option, exit. Choice 0 sets closeToHide to true and leads to
      // LM_HIDE_WINDOW, as does any other value except 1.
      ctx.settings.closeToHide = choice != 1;
      ctx.SaveSettings();
      ctx.Publish(context::StateChanged{});
      // Sent as a message rather than called directly, so the parts see it before the window hides
      // or exits.
      kit::SendWindowMessage(self, choice == 1 ? LM_EXIT : LM_HIDE_WINDOW);
    };
    context.ShowOptionsBox(std::move(box));
    return;
  }
  kit::SendWindowMessage(this, context.settings.closeToHide ? LM_HIDE_WINDOW : LM_EXIT);
}

// wParam 1 also starts a run unless the engine is busy, and lParam 1 then asks for the game to be
// launched after it. With 0 and 0 the window is only shown.
void MainForm::ShowWindow(int64_t wParam, int64_t lParam) {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  activateWindow();
  if (auto* closeButton = kit::FindControl<QAbstractButton>(root_, "btn_close")) {
    // Clears a pressed look the close button may have kept from before the window was hidden.
    closeButton->setDown(false);
    closeButton->update();
  }
  if (wParam == 1 && !engine_.Current().Busy()) StartRun(lParam == 1);
}

void MainForm::HideWindow() {
  // The settings window is a top-level window of its own and is found by object name; hiding the
  // main window comes after closing it.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QLatin1String("SettingForm") && window->isVisible()) {
      window->close();
    }
  }
  hide();
}

void MainForm::Exit() {
  patch::SetExitRequested(true);
  // Must be set before close(): closeEvent refuses a close without it and would start the
  // questions again.
  exiting_ = true;
  close();
}

bool MainForm::DownloadPageSelected() const {
  return assetTabs_ != nullptr && assetTabs_->currentIndex() == kAssetPageDownload;
}

void MainForm::OnLanguageChanged() {
  RefreshTitles();
  RefreshGameButton();
  if (tray_ != nullptr) tray_->RefreshTexts();
}

void MainForm::OnApplyProgress(int percent) {
  if (assetTabs_ == nullptr) return;
  // A figure outside the range is pulled to its edge: 120 shows as 100 and -5 as 0.
  const int value = std::clamp(percent, 0, 100);
  if (assetTabs_->currentIndex() == kAssetPageCheck) {
    if (auto* page = dynamic_cast<TabAssetCheck*>(assetPage(kAssetPageCheck))) {
      page->ApplyProgress(value);
    }
  } else if (DownloadPageSelected()) {
    downloadPage()->ApplyProgress(value);
  }
}

// The pre-download's figures are the pre-download panel's.
void MainForm::OnDownloadSpeed(const context::DownloadSpeed& speed) {
  if (speed.run != context::DownloadRun::kUpdate || !DownloadPageSelected()) return;
  downloadPage()->SetSpeed(speed.bytesPerSecond, speed.remainingSeconds);
}

void MainForm::OnDownloadProgress(const context::DownloadProgress& progress) {
  if (progress.run != context::DownloadRun::kUpdate || !DownloadPageSelected()) return;
  // Figures with more done than the total are dropped and the page keeps its last ones: 120 of 100
  // changes nothing, 100 of 100 is shown.
  if (progress.totalBytes >= progress.doneBytes) {
    downloadPage()->SetProgress(progress.totalBytes, progress.doneBytes);
  }
}

// Swaps the button text on pause and puts it back on resume. With STRING_UPDATE_GAME showing, a
// pause saves that id and shows STRING_DLC_PAUSED; a repeated pause saves nothing; resuming
// restores STRING_UPDATE_GAME and empties the saved id.
void MainForm::OnDownloadPaused(const context::DownloadPaused& event) {
  if (event.run != context::DownloadRun::kUpdate || assetTabs_ == nullptr) return;
  const bool paused = event.paused;
  if (DownloadPageSelected()) downloadPage()->SetPaused(paused);
  if (gameButton_ == nullptr) return;
  const std::string current = kit::TextIdOf(gameButton_);
  if (paused) {
    // A refresh may have shown the paused text already, and a repeated
    // message must not save it: the saved id is what comes back.
    if (current != "STRING_DLC_PAUSED") {
      savedButtonTextId_ = current;
    } else if (savedButtonTextId_.empty()) {
      savedButtonTextId_ = UnpausedButtonTextId();
    }
    kit::SetTextId(gameButton_, "STRING_DLC_PAUSED");
  } else if (!savedButtonTextId_.empty()) {
    kit::SetTextId(gameButton_, savedButtonTextId_);
    savedButtonTextId_.clear();
  }
}

// Parts come first, and one that returns true keeps the message from the window's own handling.
// The result tells whether anyone handled it.
bool MainForm::HandleMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  for (const auto& part : parts_) {
    if (part->OnProcessMessage(message, wParam, lParam)) return true;
  }
  context::LauncherContext& context = services_.context;
  switch (message) {
    case LM_SHOW_WINDOW:
      ShowWindow(wParam, lParam);
      return true;
    case LM_HIDE_WINDOW:
      HideWindow();
      return true;
    case LM_EXIT:
      Exit();
      return true;
    case LM_GAME_REGISTER:
      controller_.RegisterGameWindow(lParam);
      return true;
    case LM_GAME_PREDLC_REQUEST:
      controller_.TellGameWindows(LM_GAME_PREDLC_STATE, 0, 0);
      return true;
    case LM_GAME_PREDLC_SIZE_QUERY:
      controller_.TellGameWindows(LM_GAME_PREDLC_SIZE, 0, 0);
      return true;
    case LM_GAME_PREDLC_SPEED_QUERY:
      controller_.TellGameWindows(LM_GAME_PREDLC_SPEED, 0, 0);
      return true;
    case LM_GAME_BROADCAST:
      controller_.TellGameWindows(LM_GAME_BROADCAST, 0, 0);
      return true;
    case LM_WINDOW_ON_TOP:
      if (context.flow.TakeLanguageChanged() && languageSwitcher_) {
        const std::string code = context.settings.languageCode;
        auto switcher = languageSwitcher_;
        // This message can arrive from inside WindowStack::Remove while a window is closing, so
        // the switch is posted instead of run here. The task owns copies of the switcher and the
        // code and does not need this window.
        base::PostTask(base::kUiThreadId, [switcher, code] { switcher(code); });
      }
      return true;
    default:
      return false;
  }
}

// Blocks marked kAutomationCopyData go to the automation when there is one. Otherwise only a block
// with dwData 0 that parses as a balloon is used, and only once the tray exists.
void MainForm::HandleCopyData(int64_t dwData, const std::string& block) {
  if (dwData == kAutomationCopyData && automation_ != nullptr) {
    automation_->Run(block);
    return;
  }
  TrayBalloon balloon;
  if (dwData != 0 || tray_ == nullptr || !ParseTrayBalloon(block, &balloon)) return;
  const bool shown = tray_->ShowBalloon(balloon);
  if (automation_ != nullptr) {
    automation_->Write(std::string("balloon shown=") + (shown ? "1" : "0") + " title=" +
                       balloon.title.toStdString() + " text=" + balloon.text.toStdString());
  }
}

void MainForm::AfterFirstPaint() {
  // The exchange empties the callback before calling it, so a second arrival here, from the timer
  // or the paint, cannot run it again.
  if (afterFirstPaint_) std::exchange(afterFirstPaint_, nullptr)();
  if (contentPending_) {
    contentPending_ = false;
    // One part per turn of the event loop: the window keeps answering (and
    // painting what is ready) while its content comes in.
    std::vector<std::function<void()>> steps = ContentSteps();
    // Icon and tray go to the front of the list and are therefore started before the content
    // parts.
    steps.insert(steps.begin(), [this] { BuildDesktopParts(); });
    RunInTurns(std::move(steps));
  }
}

bool MainForm::event(QEvent* event) {
  if (!painted_ && event->type() == QEvent::Paint) {
    painted_ = true;
    // Queued: the first frame reaches the screen before anything else runs.
    QMetaObject::invokeMethod(
        this, [this] { AfterFirstPaint(); }, Qt::QueuedConnection);
  }
  if (event->type() == kit::WindowMessageEvent::Type()) {
    auto* message = static_cast<kit::WindowMessageEvent*>(event);
    HandleMessage(message->message(), message->wParam(), message->lParam());
    // Window messages end here even when HandleMessage did not know them; QWidget has no use for
    // this event type.
    return true;
  }
  return QWidget::event(event);
}

void MainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events repeat after every hide, but the window stays in the stack meanwhile, so it joins
  // and gets its on-top message only once.
  if (!kit::Kit::Get().windows().Contains(this)) kit::Kit::Get().windows().Add(this);
}

void MainForm::closeEvent(QCloseEvent* event) {
  if (!exiting_) {
    // The window manager's close goes the way of the close button.
    event->ignore();
    RequestClose();
    return;
  }
  event->accept();
  // A later close event is accepted too, but the teardown below runs once.
  if (closed_) return;
  closed_ = true;
  automation_.reset();
  // The pages let go of their controls while those still exist; the destructor calls this again
  // for windows that never closed.
  ForgetAssetPages();
  tray_.reset();
  // The most recent window still open gets the on-top message from this call.
  kit::Kit::Get().windows().Remove(this);
  // Whoever watches the endpoint lets go of it before it closes.
  if (onClosed_) onClosed_();
  services_.context.SetMainWindow(0);
  if (instance == this) instance = nullptr;
}

void MainForm::mousePressEvent(QMouseEvent* event) {
  // A press that starts a caption drag is used up here; other presses take the normal way.
  if (kit::StartCaptionDrag(this, event, kCaptionHeight)) return;
  QWidget::mousePressEvent(event);
}

}  // namespace kvx::ui
