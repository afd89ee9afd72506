// The browser module's one exported function.
#include "ui/web_view_module.h"
#include "ui/webview/engine_web_view.h"

namespace {

kvx::ui::WebViewControl* CreateEngineWebView(QWidget* parent) {
  return new kvx::ui::EngineWebView(parent);
}

const kvx::ui::WebViewModule kModule = {kvx::ui::kWebViewModuleVersion, QT_VERSION,
                                        &CreateEngineWebView};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kvx::ui::WebViewModule*
kvx_web_view_module_v1() {  // NOLINT(readability-identifier-naming): C entry point
  return &kModule;
}
