/*
 * Stands in for a web view and makes the real one inside itself at the first call that needs it.
 * The loading, callback and developer tools calls go through Real(), which tries once and
 * remembers the outcome; when there is no browser they do nothing. Views from one factory share a
 * single inner factory, filled in by the first view used.
 */
#include "ui/deferred_web_view.h"

#include <QVBoxLayout>
#include <utility>

#include "ui/web_view_factory.h"

namespace kvx::ui {

DeferredWebView::DeferredWebView(QWidget* parent, const QString& name,
                                 std::function<QWidget*(QWidget*)> make)
    : QWidget(parent), make_(std::move(make)) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

WebViewControl* DeferredWebView::Real() {
  if (made_) return real_;
  // Set before make_ runs, so a failed attempt is not repeated and a nested call cannot make a
  // second view.
  made_ = true;
  QWidget* view = make_ ? make_(this) : nullptr;
  if (view == nullptr) return nullptr;
  layout()->addWidget(view);
  real_ = dynamic_cast<WebViewControl*>(view);
  return real_;
}

void DeferredWebView::LoadUrl(const QUrl& url) {
  if (WebViewControl* real = Real()) real->LoadUrl(url);
}

void DeferredWebView::SetLoadEnd(std::function<void(bool ok)> done) {
  if (WebViewControl* real = Real()) real->SetLoadEnd(std::move(done));
}

void DeferredWebView::SetNewWindow(std::function<void(const QUrl&)> request) {
  if (WebViewControl* real = Real()) real->SetNewWindow(std::move(request));
}

void DeferredWebView::ShowDevTools(WebViewControl* tools) {
  // The tools view may be deferred as well; its own browser is made now and passed on in its
  // place.
  if (auto* deferred = dynamic_cast<DeferredWebView*>(tools)) tools = deferred->Real();
  WebViewControl* real = Real();
  if (real != nullptr && tools != nullptr) real->ShowDevTools(tools);
}

kit::WebViewFactory MakeDeferredWebViewFactory(const std::string& executableFolder) {
  if (!WebRuntimeEnabled(executableFolder)) return MakeDummyWebView;
  // One module for every view, loaded by the first that is used.
  auto real = std::make_shared<kit::WebViewFactory>();
  return [real, executableFolder](QWidget* parent, const QString& name) -> QWidget* {
    return new DeferredWebView(parent, name, [real, executableFolder, name](QWidget* host) {
      if (!*real) *real = MakeWebViewFactory(executableFolder);
      return (*real)(host, name);
    });
  };
}

}  // namespace kvx::ui
