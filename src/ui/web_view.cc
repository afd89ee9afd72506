#include "ui/web_view.h"

#include "context/launcher_context.h"
#include "context/window_messages.h"
#include "ui/deferred_web_view.h"
#include "ui/kit/controls.h"
#include "ui/open_link.h"

namespace kvx::ui {

namespace {

WebViewControl* FindWebView(QWidget* root, const char* name) {
  return dynamic_cast<WebViewControl*>(kit::FindControl(root, name));
}

}  // namespace

std::string ActivityPageUrl(const std::string& activityUrl, const std::string& activityAddress,
                            const std::string& language) {
  if (!activityUrl.empty()) return activityUrl;
  if (activityAddress.empty()) return std::string();
  return activityAddress + "&lang=" + (language.empty() ? std::string("en") : language);
}

WebViewPart::WebViewPart(QWidget* root, context::LauncherContext& context) : context_(context) {
  view_ = FindWebView(root, "webview");
  // A deferred view whose browser could not be made holds the empty
  // stand-in, which stays as it is.
  if (auto* deferred = dynamic_cast<DeferredWebView*>(view_);
      deferred != nullptr && deferred->Real() == nullptr) {
    view_ = nullptr;
  }
  if (view_ == nullptr) return;
  viewWidget_ = view_->widget();
  QPointer<QWidget> shown = viewWidget_;
  // The view may outlive this part by a moment: the callback holds only
  // what it shares with it.
  view_->SetLoadEnd([failed = loadFailed_, shown](bool ok) {
    *failed = !ok;
    if (shown != nullptr && shown->isHidden()) shown->show();
  });
  view_->SetNewWindow([](const QUrl& url) {
    if (!url.isEmpty()) OpenLink(url.toString(QUrl::FullyEncoded).toStdString());
  });
  viewWidget_->hide();
  if (!context_.server.activityUrl.empty()) {
    if (WebViewControl* tools = FindWebView(root, "webview_debug")) {
      view_->ShowDevTools(tools);
      tools->widget()->show();
    }
  }
  Reload();
}

void WebViewPart::Observe(EngineModel& model) {
  QObject::connect(&model, &EngineModel::languageChanged, &model, [this] { Reload(); });
  QObject::connect(&model, &EngineModel::remoteContentChanged, &model, [this] { Reload(); });
  // The gate answers whenever the network lets it, often after the window
  // has asked for its page: a state change after an answer catches up.
  QObject::connect(&model, &EngineModel::stateChanged, &model, [this] { ReloadAfterNewAnswer(); });
}

std::string WebViewPart::CurrentUrl() const {
  return ActivityPageUrl(context_.server.activityUrl, context_.gate.ActivityAddress(),
                         context_.settings.languageCode);
}

void WebViewPart::Reload() {
  if (viewWidget_ == nullptr) return;
  answersSeen_ = context_.gate.ActivityAnswerCount();
  loadedUrl_ = CurrentUrl();
  *loadFailed_ = false;
  if (loadedUrl_.empty()) {
    viewWidget_->hide();
    return;
  }
  view_->LoadUrl(QUrl(QString::fromStdString(loadedUrl_)));
}

void WebViewPart::ReloadAfterNewAnswer() {
  if (viewWidget_ == nullptr || context_.gate.ActivityAnswerCount() == answersSeen_) return;
  if (CurrentUrl() != loadedUrl_ || *loadFailed_) {
    Reload();
  } else {
    answersSeen_ = context_.gate.ActivityAnswerCount();
  }
}

}  // namespace kvx::ui
