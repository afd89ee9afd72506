/*
 * Sets up the context, download engine, update services and worker queue for a UI test, and opens
 * the main window on request. The constructor prepares all but the window; StartWindow then starts
 * the kit and creates form_, and the destructor removes dialogs, window, engine work and kit in
 * that order. Helpers that trigger work usually finish with Pump, so its effects reach the widgets
 * before a test looks at them.
 */
#include "ui_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <thread>
#include <vector>

#include "base/thread_registry.h"
#include "patch/exit_flag.h"
#include "ui/banner_carousel.h"
#include "ui/common_config.h"
#include "ui/kit/kit.h"
#include "ui/kit/text_check.h"
#include "ui/modal_dialog.h"
#include "ui/qt_ui_sink.h"
#include "update/state_machine.h"
#include "update/update_flow.h"

namespace kvx::ui::test {

// Handling one event can post others, so several rounds are run. The fixed number keeps a
// repeating timer from holding the test forever.
void Pump() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

void Send(QWidget* window, uint32_t message, int64_t wParam, int64_t lParam) {
  kit::SendWindowMessage(window, message, wParam, lParam);
  Pump();
}

// Issues are added as non-fatal failures, so one run lists them all and still saves the picture.
void CheckScreen(QWidget* window, const std::string& language, const std::string& screen) {
  ASSERT_NE(window, nullptr) << screen;
  window->show();
  Pump();
  for (const kit::TextIssue& issue : kit::FindCutOffTexts(window)) {
    ADD_FAILURE() << language << " " << screen << " " << issue.control << ": " << issue.problem;
  }
  const kit::GlyphCoverage coverage(language);
  for (const kit::TextIssue& issue : kit::FindMissingGlyphs(window, coverage)) {
    ADD_FAILURE() << language << " " << screen << " " << issue.control << ": " << issue.problem;
  }
  const QString folder = QString::fromStdString(std::string(KVX_UI_SCREENS_DIR) + "/" + language);
  QDir().mkpath(folder);
  window->grab().save(folder + "/" + QString::fromStdString(screen) + ".png");
}

UiTest::UiTest() {
  context_.SetBaseFolder(env_.Join("launcher"));
  env_.Write("launcher/save/.keep", "");
  context_.settings.gamePath = env_.Join("game");
  context_.settings.languageCode = "en";
  engine_ = std::make_unique<download::HttpDownloader>();
  // The engine comes first because the sender and the services are built on references to it.
  reports_ = std::make_unique<telemetry::ReportSender>(*engine_,
                                                       [] { return telemetry::ReportEndpoints(); });
  services_ = std::make_unique<update::UpdateServices>(context_, *engine_, *reports_);
  context_.SetUiSink(
      std::make_shared<QtUiSink>(context_, context_.BaseFolder(), env_.Join("skin-cache")));
  base::RegisterThread(base::kWorkerThreadId, &worker_);
  patch::SetExitRequested(false);
  // Keeps the latest banner tick instead of starting a timer, so the banner moves only when a test
  // calls it.
  SetBannerBeatStarter(
      [this](std::function<void()> tick, std::weak_ptr<const void>) { bannerBeat_ = tick; });
}

UiTest::~UiTest() {
  Pump();
  // A dialog takes its own child windows (pickers, boxes, popups) with it.
  std::vector<QPointer<QWidget>> windows;
  // Deleting one dialog may delete others in this list; QPointer then turns null and the loop
  // skips them.
  for (QWidget* window : QApplication::topLevelWidgets()) windows.emplace_back(window);
  for (const QPointer<QWidget>& window : windows) {
    if (window != nullptr && dynamic_cast<ModalDialog*>(window.data()) != nullptr) {
      delete window.data();
    }
  }
  form_.reset();
  // States a test started leave before the engine they use goes.
  StopEngineWork();
  kit::Kit::Get().Shutdown();
  base::UnregisterThread(base::kWorkerThreadId);
  patch::SetExitRequested(false);
  // The starter captures this fixture, so it must not outlive it.
  SetBannerBeatStarter(nullptr);
}

void UiTest::StartWindow(const std::string& language, MainForm::ContentTiming content, bool show) {
  kit::Kit& kit = kit::Kit::Get();
  std::string error;
  // The package is opened before the kit starts, and the kit before the form is built.
  ASSERT_TRUE(kit.OpenBuiltinPackage(env_.Join("skin-cache"), &error)) << error;
  kit::KitOptions options;
  options.languageCode = language;
  options.channelCode = "VN";
  options.imageLanguage = language == "zh_CN" ? "cn" : "en";
  options.textAntiAlias = true;
  ASSERT_TRUE(kit.Start(options, &error)) << error;
  context_.settings.languageCode = language;
  LoadCommonConfig(language, &context_.remoteContent.Get());
  form_ = std::make_unique<MainForm>(*services_, status_, uiReports_);
  form_->SetOnClosed([this] { closed_ = true; });
  ASSERT_TRUE(form_->Initialize(&error, content)) << error;
  if (!show) return;
  form_->show();
  Pump();
}

void UiTest::RunWorker() {
  // Queued work runs on a real second thread under the worker role. The join makes it finish
  // before Pump handles the events it posted.
  std::thread worker([this] {
    base::ScopedThreadRole role(base::kWorkerThreadId);
    worker_.RunUntilIdle();
  });
  worker.join();
  Pump();
}

void UiTest::StopEngineWork() {
  update::StopPreDownload(*services_, true);
  update::ChangeState(*services_, nullptr);
}

update::StateKind UiTest::EngineState() const {
  const update::State* state = update::CurrentState(*services_);
  return state == nullptr ? update::StateKind::kBase : state->Kind();
}

int32_t UiTest::EngineTarget() const {
  const update::State* state = update::CurrentState(*services_);
  return state == nullptr ? -1 : state->target;
}

void UiTest::Publish(context::EngineEvent event) {
  context_.Publish(std::move(event));
  Pump();
}

// Delivers the timer's event by hand, so no real time passes. A missing or stopped timer gets no
// beat.
void UiTest::Tick() {
  auto* tick = form_ == nullptr ? nullptr : form_->findChild<QTimer*>("predlc_tick");
  if (tick == nullptr || !tick->isActive()) return;
  QTimerEvent beat(tick->timerId());
  QCoreApplication::sendEvent(tick, &beat);
  Pump();
}

void UiTest::SetEngine(update::StateKind kind, int32_t target, bool paused) {
  // Starts from the current snapshot so that fields not set here keep their values.
  EngineSnapshot snapshot = status_.Current();
  snapshot.kind = kind;
  snapshot.target = target == 0 ? update::kLauncherTarget : update::kGameTarget;
  snapshot.paused = paused;
  status_.Publish(snapshot);
}

}  // namespace kvx::ui::test
