/*
 * Loads a settings page's layout by its index and lets a running game take over from an immediate
 * action. Initialize() calls Bind() after loading, since binding looks controls up by name.
 */
#include "ui/setting_pages.h"

#include "context/engine_events.h"
#include "platform/platform.h"
#include "ui/kit/kit.h"
#include "ui/setting_form.h"
#include "update/enter_game_state.h"
#include "update/update_services.h"

namespace kvx::ui {

SettingPage::SettingPage(SettingForm& form, int index) : form_(form), index_(index) {
  setObjectName(QString::number(index));
}

bool SettingPage::Initialize(std::string* error) {
  const std::string layout = "setting/tab_page" + std::to_string(index_) + ".xml";
  if (kit::Kit::Get().LoadLayout(layout, this, error) == nullptr) return false;
  Bind();
  return true;
}

bool HandOverToGame(SettingForm& form) {
  context::LauncherContext& context = form.services().update->context;
  // Both tests come before Cancel(), so when either fails the settings window stays open and the
  // caller goes on.
  if (!platform::IsInstanceLockHeld(update::kGameInstanceLockName)) return false;
  if (!context.BringGameToFront()) return false;
  form.Cancel();
  context.Publish(context::HideWindowRequested{});
  return true;
}

}  // namespace kvx::ui
