// What the main window needs of an embedded browser. The browser module
// provides one (see web_view_module.h); tests provide their own. Only pure
// virtual functions: the module carries no code of kvx_ui.
#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

namespace kvx::ui {

class WebViewControl {
 public:
  virtual ~WebViewControl() = default;
  virtual QWidget* widget() = 0;
  virtual void LoadUrl(const QUrl& url) = 0;
  // Called whenever a page finishes loading, with whether it loaded.
  virtual void SetLoadEnd(std::function<void(bool ok)> done) = 0;
  // Called with the address a page wants opened in a new window; the view
  // itself opens nothing.
  virtual void SetNewWindow(std::function<void(const QUrl&)> request) = 0;
  // Shows this view's developer tools in `tools` (another web view).
  virtual void ShowDevTools(WebViewControl* tools) = 0;
};

}  // namespace kvx::ui
