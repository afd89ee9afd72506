#include "ui/web_view_factory.h"

#include <unistd.h>

#include <QLibrary>
#include <cstdio>
#include <cstdlib>

#include "base/file_util.h"
#include "ui/web_view_module.h"

namespace kvx::ui {

namespace {

// The module's table, or null with `error` set. The library stays loaded for
// the rest of the process: its widgets may live until the end.
const WebViewModule* LoadWebViewModule(const std::string& path, std::string* error) {
  QLibrary library(QString::fromStdString(path));
  if (!library.load()) {
    *error = library.errorString().toStdString();
    return nullptr;
  }
  auto entry = reinterpret_cast<WebViewModuleEntry>(library.resolve(kWebViewModuleEntry));
  if (entry == nullptr) {
    *error = path + " has no " + kWebViewModuleEntry;
    return nullptr;
  }
  const WebViewModule* module = entry();
  if (module == nullptr || module->version != kWebViewModuleVersion ||
      module->qtVersion != QT_VERSION || module->create == nullptr) {
    *error = path + " is of another version";
    return nullptr;
  }
  return module;
}

}  // namespace

bool WebRuntimeEnabled(const std::string& executableFolder) {
  if (!base::FolderExists(base::JoinPath(executableFolder, "cef"))) return false;
  // The browser ends the whole process when it starts as root with its
  // sandbox on; the launcher then goes without the page rather than turn
  // the sandbox off itself.
  const char* noSandbox = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  return ::geteuid() != 0 || (noSandbox != nullptr && *noSandbox != '\0');
}

std::string WebViewModulePath(const std::string& executableFolder) {
  return base::JoinPath(base::JoinPath(executableFolder, "cef"), kWebViewModuleFile);
}

QWidget* MakeDummyWebView(QWidget* parent, const QString& name) {
  auto* dummy = new QWidget(parent);
  dummy->setObjectName(name);
  dummy->setProperty("class", QStringLiteral("CefDummyControl"));
  return dummy;
}

kit::WebViewFactory MakeWebViewFactory(const std::string& executableFolder) {
  if (!WebRuntimeEnabled(executableFolder)) return MakeDummyWebView;
  std::string error;
  const WebViewModule* module = LoadWebViewModule(WebViewModulePath(executableFolder), &error);
  if (module == nullptr) {
    std::fprintf(stderr, "launcher: no embedded browser: %s\n", error.c_str());
    return MakeDummyWebView;
  }
  return [create = module->create](QWidget* parent, const QString& name) -> QWidget* {
    WebViewControl* control = create(parent);
    if (control == nullptr) return MakeDummyWebView(parent, name);
    QWidget* view = control->widget();
    view->setObjectName(name);
    return view;
  };
}

}  // namespace kvx::ui
