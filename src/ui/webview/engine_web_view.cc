/*
 * Relays Qt's load and new-window signals to the callbacks the owner has set, and shows this
 * page's developer tools in another engine view.
 */
#include "ui/webview/engine_web_view.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>

namespace kvx::ui {

EngineWebView::EngineWebView(QWidget* parent) : QWebEngineView(parent) {
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (loadEnd_) loadEnd_(ok);
  });
  // Not accepting the request (no openIn) leaves the view on its page.
  connect(page(), &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            if (newWindow_) newWindow_(request.requestedUrl());
          });
}

void EngineWebView::ShowDevTools(WebViewControl* tools) {
  auto* view = dynamic_cast<QWebEngineView*>(tools->widget());
  // A tools control whose widget is not a QWebEngineView, or is this very view, is ignored.
  if (view != nullptr && view != this) page()->setDevToolsPage(view->page());
}

}  // namespace kvx::ui
