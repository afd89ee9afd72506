#include "app/main_thread.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/self_replace.h"
#include "app/stall_watch.h"
#include "app/startup_mark.h"
#include "base/background_call.h"
#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "download/http_downloader.h"
#include "telemetry/telemetry.h"
#include "telemetry/telemetry_instance.h"
#include "ui/common_config.h"
#include "ui/deferred_web_view.h"
#include "ui/endpoint_watcher.h"
#include "ui/kit/fonts.h"
#include "ui/kit/kit.h"
#include "ui/main_form.h"
#include "ui/qt_event_loop.h"
#include "ui/qt_ui_sink.h"
#include "ui/setting_form.h"
#include "ui/web_view_factory.h"
#include "update/update_services.h"

namespace kvx::app {

namespace {

// Whether the session bus is being connected aside (see RunLauncher): the
// tray icon waits for it rather than the UI thread.
std::atomic<bool> sessionBusConnecting{false};

// The texts the worker shows in its boxes (a pre-download's failure) come
// from the string table in use. The table belongs to the UI thread; the
// worker reads a copy published at start and at every language switch.
class WorkerStrings {
 public:
  static void Publish(std::map<std::string, std::string> entries) {
    auto table = std::make_shared<const std::map<std::string, std::string>>(std::move(entries));
    std::lock_guard<std::mutex> lock(mutex_);
    table_ = std::move(table);
  }
  // Empty when the table has no such text (the caller keeps its English).
  static std::string Get(const std::string& id) {
    std::shared_ptr<const std::map<std::string, std::string>> table;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      table = table_;
    }
    if (table == nullptr) return std::string();
    auto it = table->find(id);
    return it == table->end() ? std::string() : it->second;
  }

 private:
  static inline std::mutex mutex_;
  static inline std::shared_ptr<const std::map<std::string, std::string>> table_;
};

// The latest start of the worker's beat when the window does not paint.
constexpr std::chrono::milliseconds kLatestFirstBeat{1000};

}  // namespace

MainThread::MainThread(update::UpdateServices& services)
    : base::FrameworkThread("MainThread", base::kUiThreadId), services_(services) {}

MainThread::~MainThread() { Stop(); }

std::unique_ptr<base::EventLoop> MainThread::CreateEventLoop() {
  return std::make_unique<ui::QtEventLoop>();
}

void MainThread::Init() {
  context::LauncherContext& context = services_.context;
  uiThread_ = std::this_thread::get_id();
  auto sink = std::make_shared<ui::QtUiSink>(context, context.BaseFolder(),
                                             ui::kit::DefaultSkinCacheFolder(), [this] {
                                               // Events from the worker come with the engine's
                                               // snapshot as it is now.
                                               if (std::this_thread::get_id() != uiThread_)
                                                 ui::PublishEngineStatus(services_, &engine_);
                                             });
  // A replaced package brings new strings and a new common configuration
  // (titles, links, banners, news): the same refresh as a language switch.
  sink->SetAfterSkinReload(
      [this] { RefreshPackageContent(services_.context.settings.languageCode); });
  context.SetUiSink(std::move(sink));
  context.hooks.installFonts = [] {
    ui::kit::FontInstallOptions options;
    options.fontsFolder = platform::FontsFolder();
    options.applyFontUpdateList = [] { ApplyFontUpdateList("."); };
    std::string error;
    return ui::kit::InstallFonts(options, &error);
  };
  services_.hooks.restartLauncherNow = [this] { RestartLauncherNow(); };
  services_.hooks.localText = [](const std::string& id) { return WorkerStrings::Get(id); };
  context.ContextStartup();
  base::RegisterThread(base::kUiThreadId, taskRunner());

  // The launcher's check starts once the window has painted: on a machine
  // with few cores it would otherwise take the processor from the first
  // frame. Should no paint come (a window that starts hidden), it starts
  // after kLatestFirstBeat all the same.
  worker_ = std::make_unique<MiscThread>(
      services_, [this] { ui::PublishEngineStatus(services_, &engine_); },
      MiscThread::FirstBeat::kWhenReleased);
  worker_->Start();
  base::PostRepeatedTaskWhileAlive(
      base::kUiThreadId, [this] { ReleaseWorker(); }, GetWeakFlag(), kLatestFirstBeat, 1);

  if (!StartSkin()) {
    Quit();
    return;
  }
  CreateMainWindow();
}

bool MainThread::StartSkin() {
  context::LauncherContext& context = services_.context;
  ui::kit::Kit& kit = ui::kit::Kit::Get();
  std::string error;
  if (kit.OpenPackage(context.BaseFolder(), ui::kit::DefaultSkinCacheFolder(), &error) ==
      ui::kit::PackageSource::kNone) {
    std::fprintf(stderr, "launcher: no skin package: %s\n", error.c_str());
    return false;
  }
  ui::kit::RegisterFallbackFaces();
  // The activity page needs the "cef" folder and the browser module in it;
  // the module loads once the page is first asked for, after the window
  // has painted.
  kit.SetWebViewFactory(ui::MakeDeferredWebViewFactory("."));
  ui::kit::KitOptions options;
  options.languageCode = context.settings.languageCode;
  if (!context.skinKit.channelCode.empty()) options.channelCode = context.skinKit.channelCode;
  options.imageLanguage = context.skinKit.imageLanguage;
  options.textAntiAlias = context.skinKit.textAntiAlias;
  if (!kit.Start(options, &error)) {
    std::fprintf(stderr, "launcher: the skin does not start: %s\n", error.c_str());
    return false;
  }
  // The window's large images decode while its layout loads.
  kit.PrefetchLayoutImages("main/skin.xml");
  ui::LoadCommonConfig(context.settings.languageCode, &context.remoteContent.Get());
  WorkerStrings::Publish(kit.strings().entries());
  return true;
}

namespace {

// The windows' reports reach the process's telemetry, which builds and
// sends them on the worker.
ui::UiReports TelemetryReports() { return telemetry::CallsOf(telemetry::ProcessTelemetry()); }

}  // namespace

void MainThread::CreateMainWindow() {
  if (!reports_.launcherDetail) reports_ = TelemetryReports();
  form_ = std::make_unique<ui::MainForm>(services_, engine_, reports_);
  form_->SetOnClosed([this] {
    // The exit message may have come through the watcher, which is still
    // delivering it: stop it now, delete it in the clean-up.
    if (watcher_ != nullptr) watcher_->Stop();
    Quit();
  });
  form_->SetLanguageSwitcher([this](const std::string& code) { SwitchLanguage(code); });
  form_->SetSettingsOpener([this](QWidget* mainWindow, std::function<void(int)> closed) {
    ui::SettingWindowServices services;
    services.update = &services_;
    services.controller = &form_->controller();
    services.engine = &engine_;
    services.reports = reports_;
    ui::OpenSettingForm(mainWindow, std::move(services), std::move(closed));
  });
  form_->AddPart(std::make_unique<ui::SettingWindowRefresher>());
  form_->SetAfterFirstPaint([this] { ReleaseWorker(); });
  form_->SetTrayWhen([] { return !sessionBusConnecting.load(); });
  std::string error;
  if (!form_->Initialize(&error, ui::MainForm::ContentTiming::kAfterFirstPaint)) {
    std::fprintf(stderr, "launcher: the main window does not load: %s\n", error.c_str());
    form_.reset();
    Quit();
    return;
  }
  watcher_ = std::make_unique<ui::EndpointWatcher>(services_.context.LauncherEndpoint());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    form_->move(screen->availableGeometry().center() - form_->rect().center());
  }
  WatchFirstPaint(form_.get());
  WatchUiStalls(form_.get());
  form_->show();
  form_->activateWindow();
  started_ = true;
}

void MainThread::ReleaseWorker() {
  if (worker_ != nullptr) worker_->ReleaseFirstBeat();
}

void MainThread::SwitchLanguage(const std::string& code) {
  ui::kit::Kit::Get().SwitchLanguage(code);
  RefreshPackageContent(code);
}

void MainThread::RefreshPackageContent(const std::string& code) {
  context::LauncherContext& context = services_.context;
  WorkerStrings::Publish(ui::kit::Kit::Get().strings().entries());
  if (ui::LoadCommonConfig(code, &context.remoteContent.Get())) {
    context.Publish(context::LanguageChanged{});
  }
}

void MainThread::RestartLauncherNow() {
  context::FlowFlags& flow = services_.context.flow;
  const bool launcherWaiting = flow.launcherWaiting();
  // The exit path must not start a second copy.
  flow.ClearWaitingFiles();
  replaceStarted_ = true;
  if (form_ != nullptr) kvx::ui::kit::SendWindowMessage(form_.get(), LM_EXIT);
  PrepareSelfReplace("./launcher", launcherWaiting, ".");
}

void MainThread::StartSelfReplaceAtExit() {
  const context::FlowFlags& flow = services_.context.flow;
  if (replaceStarted_ || !flow.AnyFilesWaiting()) return;
  replaceStarted_ = true;
  // Installed faces in use cannot be replaced: they go first, the
  // replacement puts the new ones in place and the next start registers them.
  if (flow.fontsWaiting()) ui::kit::RemoveFonts(platform::FontsFolder());
  PrepareSelfReplace("", flow.launcherWaiting(), ".");
}

void MainThread::Cleanup() {
  watcher_.reset();
  form_.reset();
  ui::kit::Kit::Get().Shutdown();
  services_.engine.StopRunning();
  if (worker_ != nullptr) worker_->Stop();
  worker_.reset();
  // The worker records the download statistics: saved once it has ended.
  services_.context.SaveInstallLog();
  base::UnregisterThread(base::kUiThreadId);
  StartSelfReplaceAtExit();
}

// Qt ends the process when it cannot reach a display; the launcher says why
// and ends normally instead.
bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

int RunDesktopLauncher(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "launcher: no display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM); "
                 "launcherctl update installs without a window\n");
    return 0;
  }
  // Qt WebEngine shares its GL contexts with the widgets; the attribute
  // must be set before QApplication, long before the browser module loads.
  if (ui::WebRuntimeEnabled(".")) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // fontconfig reads its configuration while Qt connects to the display,
  // not at Qt's first font lookup right before the window's first layout.
  base::BackgroundCall fontConfiguration([] { ui::kit::ReadFontConfiguration(); });
  QApplication app(argc, argv);
  fontConfiguration.Wait();
  // The first text a label receives asks whether a screen reader listens,
  // and Qt's accessibility bridge answers by connecting to the session bus
  // and waiting for it on the UI thread (or, without a bus, until D-Bus has
  // given up looking for one). The shared connection is made aside, while
  // the window is built; the bridge, the tray and the notifications find
  // it made. Joined before QApplication ends.
  sessionBusConnecting = true;
  base::BackgroundCall sessionBus([] {
    QDBusConnection::sessionBus();
    sessionBusConnecting = false;
  });
  // The launcher ends when its main window closes, not when the last
  // visible window does (the window may rest hidden in the tray).
  app.setQuitOnLastWindowClosed(false);
  MainThread thread(update::Services());
  thread.RunOnCurrentThread();
  return 0;
}

}  // namespace kvx::app
