// The version information page: the versions in use, the launcher and game
// updates (which close the window unapplied), the agreement and privacy
// links.
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/text_format.h"
#include "ui/setting_form.h"
#include "ui/setting_pages.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::ui {

namespace {

QString VersionLabel(const std::string& version) {
  return QString::fromStdString(
      kit::FormatText(kit::Kit::Get().Text("STRING_VERSION_LABEL"), {version}));
}

}  // namespace

// Each button is looked up by name, and one the layout lacks is passed over without an error. The
// closing Refresh() fills the two labels emptied just before it and sets the first enabled state
// of the update buttons.
void VersionInfoPage::Bind() {
  const std::pair<const char*, void (VersionInfoPage::*)()> actions[] = {
      {"btn_launcher_update", &VersionInfoPage::UpdateLauncher},
      {"btn_game_update", &VersionInfoPage::UpdateGame},
  };
  for (const auto& [name, action] : actions) {
    if (auto* button = kit::FindControl<QPushButton>(this, name)) {
      // `method` is a copy of the member pointer, because `action` refers to an element of the
      // local array, which is gone when Bind() returns.
      connect(button, &QPushButton::clicked, this, [this, method = action] { (this->*method)(); });
    }
  }
  if (auto* agreement = kit::FindControl<QPushButton>(this, "btn_agreement")) {
    connect(agreement, &QPushButton::clicked, this, [this] { OpenLink("Service"); });
  }
  if (auto* privacy = kit::FindControl<QPushButton>(this, "btn_privacy")) {
    connect(privacy, &QPushButton::clicked, this, [this] { OpenLink("Privacy"); });
  }
  kit::SetText(kit::FindControl(this, "label_launcher_version"), QString());
  kit::SetText(kit::FindControl(this, "label_game_version"), QString());
  Refresh();
}

// Both update buttons follow the engine: disabled while it is busy, enabled when idle. A later
// call when idle also undoes the disabling done by UpdateLauncher() and UpdateGame().
void VersionInfoPage::Refresh() {
  const bool idle = !form_.services().engine->Current().Busy();
  for (const char* name : {"btn_launcher_update", "btn_game_update"}) {
    if (QWidget* button = kit::FindControl(this, name)) button->setEnabled(idle);
  }
  const context::Versions versions = form_.services().update->context.VersionsSnapshot();
  kit::SetText(kit::FindControl(this, "label_launcher_version"), VersionLabel(versions.launcher));
  kit::SetText(kit::FindControl(this, "label_game_version"), VersionLabel(versions.gameDisplay));
}

void VersionInfoPage::UpdateLauncher() {
  const UiReports& reports = form_.services().reports;
  telemetry::ReportSettingsLauncherUpdate(reports);
  if (QWidget* button = kit::FindControl(this, "btn_launcher_update")) button->setEnabled(false);
  // The controller is fetched before Cancel() closes the window, so the call after it reads
  // neither form_ nor any other member of the page. Keep this order.
  EngineController& controller = *form_.services().controller;
  form_.Cancel();
  controller.CheckLauncher();
}

void VersionInfoPage::UpdateGame() {
  // On true the form is already cancelled and the launcher window asked to hide, so neither the
  // report nor the run follows.
  if (HandOverToGame(form_)) return;
  const UiReports& reports = form_.services().reports;
  telemetry::ReportSettingsGameUpdate(reports);
  if (QWidget* button = kit::FindControl(this, "btn_game_update")) button->setEnabled(false);
  EngineController& controller = *form_.services().controller;
  form_.Cancel();
  controller.StartGameRun(true);
}

// Only web addresses leave the launcher: a link of another scheme (a file,
// a program) is not opened.
void VersionInfoPage::OpenLink(const char* key) {
  const auto& urls = form_.services().update->context.remoteContent.Get().linkUrls;
  const auto found = urls.find(key);
  if (found == urls.end()) return;
  const QUrl url(QString::fromStdString(found->second));
  if (!url.isValid() ||
      (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    return;
  }
  // A callback that is set takes the link in place of the desktop's own handler.
  const auto& openUrl = form_.services().openUrl;
  if (openUrl) {
    openUrl(url.toString());
  } else {
    QDesktopServices::openUrl(url);
  }
}

}  // namespace kvx::ui
