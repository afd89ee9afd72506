// Browser modules the launcher must refuse, one per build of this file:
// REFUSED_NO_ENTRY exports no entry, otherwise the entry returns a table of
// the version and Qt version given. Their create function returns no view,
// so a launcher that used one anyway would crash in the test.
#include "ui/web_view_module.h"

#ifdef REFUSED_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int kvx_web_view_module_other() { return 0; }
#else
namespace {

kvx::ui::WebViewControl* CreateNothing(QWidget*) { return nullptr; }

const kvx::ui::WebViewModule kModule = {REFUSED_VERSION, REFUSED_QT_VERSION, &CreateNothing};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kvx::ui::WebViewModule*
kvx_web_view_module_v1() {
  return &kModule;
}
#endif
