// Loading a layout of the skin package: a Qt Designer UI file kept under the
// package's file name ("main/skin.xml"). Control names are object names.
// The tag "CefControl" (the web view) is created by a factory the launcher
// installs; without one it is a plain empty widget, so every later lookup of
// it stays harmless.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace kvx::ui::kit {

// Makes the widget for a "CefControl" element named `name`.
using WebViewFactory = std::function<QWidget*(QWidget* parent, const QString& name)>;

// Loads `file` (a full path) with `parent` as the parent of its top widget.
// Returns null with `error` set when the file is missing or malformed.
QWidget* LoadLayoutFile(const QString& file, QWidget* parent, const WebViewFactory& webViewFactory,
                        std::string* error);

}  // namespace kvx::ui::kit
