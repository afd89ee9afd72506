#include "ui/web_view_factory.h"

#include <unistd.h>

#include <cstdlib>

#include "base/file_util.h"

#ifdef KVX_WEBENGINE
#include "ui/engine_web_view.h"
#endif

namespace kvx::ui {

bool WebEngineBuilt() {
#ifdef KVX_WEBENGINE
  return true;
#else
  return false;
#endif
}

bool WebRuntimeEnabled(const std::string& executable_folder) {
  if (!WebEngineBuilt() || !base::FolderExists(base::JoinPath(executable_folder, "cef"))) {
    return false;
  }
  // The browser ends the whole process when it starts as root with its
  // sandbox on; the launcher then goes without the page rather than turn
  // the sandbox off itself.
  const char* no_sandbox = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  return ::geteuid() != 0 || (no_sandbox != nullptr && *no_sandbox != '\0');
}

QWidget* MakeDummyWebView(QWidget* parent, const QString& name) {
  auto* dummy = new QWidget(parent);
  dummy->setObjectName(name);
  dummy->setProperty("class", QStringLiteral("CefDummyControl"));
  return dummy;
}

kit::WebViewFactory MakeWebViewFactory(bool web_runtime) {
#ifdef KVX_WEBENGINE
  if (web_runtime) {
    return [](QWidget* parent, const QString& name) -> QWidget* {
      auto* view = new EngineWebView(parent);
      view->setObjectName(name);
      return view;
    };
  }
#else
  (void)web_runtime;
#endif
  return MakeDummyWebView;
}

}  // namespace kvx::ui
