// Which control stands for a "CefControl" of a layout: the embedded browser
// when the launcher is built with Qt WebEngine and its runtime is enabled
// (a "cef" folder beside the executable), otherwise a plain empty control
// that every web view feature passes over.
#pragma once

#include <QWidget>
#include <string>

#include "ui/kit/layout_loader.h"

namespace kvx::ui {

// Whether this build carries an embedded browser.
bool WebEngineBuilt();

// True when the browser is built in and `executable_folder` holds "cef"
// (and, for root, the browser's sandbox was turned off by whoever started
// the launcher: the browser refuses to run as root with it).
bool WebRuntimeEnabled(const std::string& executable_folder);

// The factory for the kit: browsers when `web_runtime`, dummies otherwise.
kit::WebViewFactory MakeWebViewFactory(bool web_runtime);

// The empty stand-in ("CefDummyControl").
QWidget* MakeDummyWebView(QWidget* parent, const QString& name);

}  // namespace kvx::ui
