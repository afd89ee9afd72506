// The activity page of the main window ("webview", 490 x 305) and the view
// that shows its developer tools ("webview_debug"). The page is the
// "ActivityURL" of the server settings when there is one (then with the
// developer tools), else the gate's activity address with the player's
// language; it is reloaded after a language switch and when the remote
// content is refreshed. The view shows only once a page has loaded, and
// pages that ask for a new window go to the system browser instead.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/main_form.h"
#include "ui/web_view_control.h"

namespace kvx::context {
class LauncherContext;
}

namespace kvx::ui {

// The address of the activity page: `activity_url` unchanged when set;
// otherwise `activity_address` + "&lang=" + `language` ("en" when empty),
// or empty when there is no address.
std::string ActivityPageUrl(const std::string& activityUrl, const std::string& activityAddress,
                            const std::string& language);

class WebViewPart : public MainFormPart {
 public:
  WebViewPart(QWidget* root, context::LauncherContext& context);

  void Observe(EngineModel& model) override;
  // Loads the current address, or hides the view when there is none.
  void Reload();
  WebViewControl* view() const { return view_; }

 private:
  std::string CurrentUrl() const;
  // After a gate answer the window has not seen: loads its page when the
  // address changed or the last page failed to load.
  void ReloadAfterNewAnswer();

  context::LauncherContext& context_;
  std::string loadedUrl_;  // what the view was last asked to load
  // Whether that load ended in failure; shared with the view's callback.
  std::shared_ptr<bool> loadFailed_ = std::make_shared<bool>(false);
  uint64_t answersSeen_ = 0;
  QPointer<QWidget> viewWidget_;
  WebViewControl* view_ = nullptr;  // valid while viewWidget_ lives
};

}  // namespace kvx::ui
