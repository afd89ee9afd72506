// Stand-in browser modules, one per build of this file: STUB_NO_ENTRY
// exports no entry, otherwise the entry returns a table of the version and
// Qt version given, whose create function makes no view. The launcher must
// refuse those of another version; it accepts one of its own version and
// falls back to the empty stand-in for each view it fails to make.
#include "ui/web_view_module.h"

#ifdef STUB_NO_ENTRY
// NOLINTNEXTLINE(readability-identifier-naming): a C symbol
extern "C" __attribute__((visibility("default"))) int kvx_web_view_module_other() { return 0; }
#else
namespace {

kvx::ui::WebViewControl* CreateNothing(QWidget*) { return nullptr; }

const kvx::ui::WebViewModule kModule = {STUB_VERSION, STUB_QT_VERSION, &CreateNothing};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kvx::ui::WebViewModule*
kvx_web_view_module_v1() {  // NOLINT(readability-identifier-naming): C entry point
  return &kModule;
}
#endif
