// A web view that makes its browser only when it is first used. Loading
// the browser module and starting its runtime costs more than the rest of
// the launcher's start-up; the layout gets this stand-in instead, and the
// browser is made inside it once the window has painted and its content
// asks for a page.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/kit/layout_loader.h"
#include "ui/web_view_control.h"

namespace kvx::ui {

class DeferredWebView : public QWidget, public WebViewControl {
 public:
  // `make` makes the real view (a WebViewControl, or a plain stand-in when
  // the browser is not there) as a child of the given parent.
  DeferredWebView(QWidget* parent, const QString& name, std::function<QWidget*(QWidget*)> make);

  QWidget* widget() override { return this; }
  void LoadUrl(const QUrl& url) override;
  void SetLoadEnd(std::function<void(bool ok)> done) override;
  void SetNewWindow(std::function<void(const QUrl&)> request) override;
  void ShowDevTools(WebViewControl* tools) override;

  // The browser, made now if it was not yet; null when it could not be.
  WebViewControl* Real();
  bool made() const { return made_; }

 private:
  std::function<QWidget*(QWidget*)> make_;
  WebViewControl* real_ = nullptr;  // a child of this widget
  bool made_ = false;
};

// The factory for the kit: without the browser runtime (see
// WebRuntimeEnabled) the plain stand-in at once; with it, deferred views
// whose browsers come from MakeWebViewFactory, made (and the module
// loaded) on first use.
kit::WebViewFactory MakeDeferredWebViewFactory(const std::string& executableFolder);

}  // namespace kvx::ui
