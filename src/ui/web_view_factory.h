// Which control stands for a "CefControl" of a layout: the embedded browser
// when its runtime is enabled (a "cef" folder beside the executable) and the
// browser module in that folder loads, otherwise a plain empty control that
// every web view feature passes over.
#pragma once

#include <QWidget>
#include <string>

#include "ui/kit/layout_loader.h"

namespace kvx::ui {

// True when `executable_folder` holds "cef" (and, for root, the browser's
// sandbox was turned off by whoever started the launcher: the browser
// refuses to run as root with it). Decided before QApplication starts.
bool WebRuntimeEnabled(const std::string& executableFolder);

// Where the browser module of `executable_folder` lives.
std::string WebViewModulePath(const std::string& executableFolder);

// The factory for the kit: browsers from the module of `executable_folder`
// when its runtime is enabled and the module loads; dummies otherwise (a
// module that is missing, lacks its entry or is of another version is
// reported in one line on stderr).
kit::WebViewFactory MakeWebViewFactory(const std::string& executableFolder);

// The empty stand-in ("CefDummyControl").
QWidget* MakeDummyWebView(QWidget* parent, const QString& name);

}  // namespace kvx::ui
