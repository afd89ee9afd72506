// The embedded browser over Qt WebEngine, inside the browser module.
#pragma once

#include <QWebEngineView>
#include <functional>

#include "ui/web_view_control.h"

namespace kvx::ui {

// Widget and control are one object, so when the Qt parent deletes the widget, every
// WebViewControl pointer to it dangles.
class EngineWebView : public QWebEngineView, public WebViewControl {
 public:
  explicit EngineWebView(QWidget* parent);

  QWidget* widget() override { return this; }
  // Returns before the page has loaded; the outcome arrives later through loadEnd_.
  void LoadUrl(const QUrl& url) override { load(url); }
  void SetLoadEnd(std::function<void(bool ok)> done) override { loadEnd_ = std::move(done); }
  void SetNewWindow(std::function<void(const QUrl&)> request) override {
    newWindow_ = std::move(request);
  }
  void ShowDevTools(WebViewControl* tools) override;

 private:
  // Empty until set; the signal handlers skip an empty callback.
  std::function<void(bool ok)> loadEnd_;
  std::function<void(const QUrl&)> newWindow_;
};

}  // namespace kvx::ui
