// The browser module: when the factory loads it (only with a "cef" folder,
// and only a module of this build's version), what it falls back to
// otherwise, and one real page through a loaded module.
#include <gtest/gtest.h>

#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/web_view_control.h"
#include "ui/web_view_factory.h"

#ifdef KVX_WEBENGINE
#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

#include "download/test_file_server.h"
#endif

namespace kvx::ui::test {
namespace {

// A launcher folder whose "cef" holds `module` (copied) when it is non-null.
void PlaceModule(const kvx::test::TempDir& folder, const char* module) {
  std::filesystem::create_directories(folder.Join("cef"));
  if (module != nullptr) {
    std::filesystem::copy_file(module, WebViewModulePath(folder.path()));
  }
}

bool IsDummy(QWidget* view) {
  return dynamic_cast<WebViewControl*>(view) == nullptr &&
         view->property("class").toString() == QStringLiteral("CefDummyControl");
}

TEST(WebRuntimeTest, EnabledOnlyWithItsFolder) {
  kvx::test::TempDir folder;
  EXPECT_FALSE(WebRuntimeEnabled(folder.path()));
  folder.Write("cef/.keep", "");
  // The tests turn the browser's sandbox off (they may run as root).
  EXPECT_TRUE(WebRuntimeEnabled(folder.path()));
  EXPECT_EQ(WebViewModulePath(folder.path()), folder.path() + "/cef/libkvx_webview.so");
}

TEST(WebViewModuleTest, WithoutAWorkingModuleOfThisBuildTheViewIsTheStandIn) {
  struct Case {
    const char* name;
    bool cef;
    const char* module;   // copied into "cef", or none
    const char* garbage;  // written as the module instead, or none
    bool reported;        // one line on stderr
  };
  const Case cases[] = {
      {"no cef folder", false, nullptr, nullptr, false},
      {"cef without the module", true, nullptr, nullptr, true},
      {"not a library", true, nullptr, "#!/bin/sh\n", true},
      {"no entry", true, KVX_WEBVIEW_STUB_NO_ENTRY, nullptr, true},
      {"newer table", true, KVX_WEBVIEW_STUB_NEWER, nullptr, true},
      {"other Qt", true, KVX_WEBVIEW_STUB_OTHER_QT, nullptr, true},
      // Accepted (nothing said), but each view it fails to make is a stand-in.
      {"module makes no view", true, KVX_WEBVIEW_STUB_NO_VIEW, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvx::test::TempDir folder;
    if (c.cef) PlaceModule(folder, c.module);
    if (c.garbage != nullptr) folder.Write("cef/libkvx_webview.so", c.garbage);
    testing::internal::CaptureStderr();
    kit::WebViewFactory factory = MakeWebViewFactory(folder.path());
    const std::string said = testing::internal::GetCapturedStderr();
    QWidget parent;
    QWidget* view = factory(&parent, QStringLiteral("webview"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsDummy(view));
    EXPECT_EQ(view->objectName(), QStringLiteral("webview"));
    EXPECT_EQ(view->parent(), &parent);
    if (c.reported) {
      EXPECT_EQ(said.rfind("launcher: no embedded browser: ", 0), 0u) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

#ifdef KVX_WEBENGINE
// Waits for the browser's events, with a wake-up so a silent browser ends
// the wait (after at most 300 of them).
bool SpinUntil(const std::function<bool()>& done) {
  QTimer wake;
  wake.start(100);
  for (int i = 0; i < 300 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return done();
}

// One real page through the module's browser, from a real HTTP server: the
// factory makes a WebEngine view, the load end arrives, the page is the one
// asked for, and a page that wants a new window reaches the launcher instead
// of opening one.
TEST(WebViewModuleTest, TheModuleInCefMakesTheEngineViewThatLoadsPages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the browser runtime's own start-up allocations read as leaks under ASan";
#endif
  kvx::test::TempDir folder;
  PlaceModule(folder, KVX_WEBVIEW_MODULE);
  kit::WebViewFactory factory = MakeWebViewFactory(folder.path());
  auto parent = std::make_unique<QWidget>();
  parent->resize(490, 305);
  QWidget* widget = factory(parent.get(), QStringLiteral("webview"));
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->inherits("QWebEngineView"));
  EXPECT_EQ(widget->objectName(), QStringLiteral("webview"));
  EXPECT_EQ(widget->parent(), parent.get());
  auto* view = dynamic_cast<WebViewControl*>(widget);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->widget(), widget);

  kvx::test::TestFileServer server;
  server.AddFile("page.html",
                 "<html><head><title>activity ok</title></head>"
                 "<body onload=\"setTimeout(function() {"
                 " window.open('https://shop.example/item', '_blank'); }, 0)\">go</body></html>");
  int loads = 0;
  std::vector<std::string> requested;
  view->SetLoadEnd([&loads](bool) { ++loads; });
  view->SetNewWindow(
      [&requested](const QUrl& url) { requested.push_back(url.toString().toStdString()); });
  QSignalSpy finished(widget, SIGNAL(loadFinished(bool)));
  widget->resize(490, 305);
  parent->show();
  const std::string page = server.BaseUrl("web") + "page.html";
  view->LoadUrl(QUrl(QString::fromStdString(page)));
  ASSERT_TRUE(SpinUntil([&loads] { return loads > 0; }));  // failed loads end too
  ASSERT_EQ(finished.count(), loads);
  if (!finished.first().at(0).toBool()) {
    // Qt WebEngine 6.4 finds no graphics backend on the offscreen platform.
    GTEST_SKIP() << "the embedded browser cannot render a page offscreen on this machine";
  }
  EXPECT_EQ(widget->property("title").toString().toStdString(), "activity ok");
  EXPECT_TRUE(SpinUntil([&requested] { return !requested.empty(); }));
  EXPECT_EQ(requested, std::vector<std::string>{"https://shop.example/item"});
  EXPECT_EQ(widget->property("url").toUrl().toString().toStdString(), page);
}
#endif

}  // namespace
}  // namespace kvx::ui::test
