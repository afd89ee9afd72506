// The border between the launcher and the embedded browser. The browser
// (Qt WebEngine, with its large libraries) lives in a loadable module,
// "cef/libkvx_webview.so" beside the executable, so a launcher without the
// web runtime never maps it. The module exports one C function that returns
// the table below; the launcher checks its version before using it.
#pragma once

#include <QWidget>
#include <QtGlobal>

#include "ui/web_view_control.h"

namespace kvx::ui {

// Bumped whenever the table or WebViewControl changes.
inline constexpr int kWebViewModuleVersion = 2;
inline constexpr char kWebViewModuleFile[] = "libkvx_webview.so";
inline constexpr char kWebViewModuleEntry[] = "kvx_web_view_module_v1";

struct WebViewModule {
  int version;    // kWebViewModuleVersion of the module's build
  int qtVersion;  // QT_VERSION of the module's build; must equal the launcher's
  // A new browser child of `parent`; the widget is owned by its parent.
  WebViewControl* (*create)(QWidget* parent);
};

using WebViewModuleEntry = const WebViewModule* (*)();

}  // namespace kvx::ui
