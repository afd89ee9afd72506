// The activity page: which address the web view loads, when it shows, where
// new windows go, the developer tools, and the empty stand-in.
#include "ui/web_view.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <string>
#include <vector>

#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/open_link.h"
#include "ui/web_view_factory.h"
#include "ui_fixture.h"

#ifdef KVX_WEBENGINE
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineSettings>

#include "download/test_file_server.h"
#include "ui/engine_web_view.h"
#endif

namespace kvx::ui::test {
namespace {

// A web view that records what the window asks of it.
class RecordingWebView : public QWidget, public WebViewControl {
 public:
  explicit RecordingWebView(QWidget* parent) : QWidget(parent) {}
  QWidget* widget() override { return this; }
  void LoadUrl(const QUrl& url) override { loads.push_back(url.toString().toStdString()); }
  void SetLoadEnd(std::function<void()> done) override { loadEnd = std::move(done); }
  void SetNewWindow(std::function<void(const QUrl&)> request) override {
    newWindow = std::move(request);
  }
  void ShowDevTools(WebViewControl* tools) override { devTools = tools; }

  std::vector<std::string> loads;
  std::function<void()> loadEnd;
  std::function<void(const QUrl&)> newWindow;
  WebViewControl* devTools = nullptr;
};

TEST(ActivityPageUrlTest, AddressLanguageAndOverride) {
  struct Case {
    const char* activityUrl;
    const char* address;
    const char* language;
    const char* expected;
  };
  const Case cases[] = {
      {"", "https://act.example/page?id=5", "pt_BR", "https://act.example/page?id=5&lang=pt_BR"},
      {"", "https://act.example/page?id=5", "", "https://act.example/page?id=5&lang=en"},
      {"https://local.example/dev", "https://act.example/page?id=5", "ja",
       "https://local.example/dev"},
      {"", "", "en", ""},
      {"", "https://act.example/?a=b c", "vi", "https://act.example/?a=b c&lang=vi"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActivityPageUrl(c.activityUrl, c.address, c.language), c.expected) << c.address;
  }
}

class WebViewTest : public UiTest {
 protected:
  WebViewTest() {
    kit::Kit::Get().SetWebViewFactory([](QWidget* parent, const QString& name) -> QWidget* {
      auto* view = new RecordingWebView(parent);
      view->setObjectName(name);
      return view;
    });
    SetLinkOpener([this](const QUrl& url) { opened_.push_back(url.toString().toStdString()); });
  }
  ~WebViewTest() override {
    kit::Kit::Get().SetWebViewFactory(nullptr);
    SetLinkOpener(nullptr);
  }
  RecordingWebView* View(const char* name) const {
    return dynamic_cast<RecordingWebView*>(kit::FindControl(form_.get(), name));
  }
  void Send(uint32_t message) {
    kit::SendWindowMessage(form_.get(), message, 0, 0);
    Pump();
  }

  std::vector<std::string> opened_;
};

TEST_F(WebViewTest, HiddenUntilTheGateNamesAnAddressAndAPageHasLoaded) {
  StartWindow("en");
  RecordingWebView* view = View("webview");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->loads.empty());
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(View("webview_debug")->devTools, nullptr);
  EXPECT_EQ(view->devTools, nullptr);

  context_.gate.activityAddress = "http://127.0.0.1:9/act?id=5";
  context_.settings.languageCode = "pt_BR";
  Send(LM_REMOTE_CONTENT);
  ASSERT_EQ(view->loads, std::vector<std::string>{"http://127.0.0.1:9/act?id=5&lang=pt_BR"});
  EXPECT_FALSE(view->isVisible());
  ASSERT_TRUE(view->loadEnd);
  view->loadEnd();
  EXPECT_TRUE(view->isVisible());

  context_.settings.languageCode = "ja";
  Send(LM_LANGUAGE_CHANGED);
  EXPECT_EQ(view->loads.back(), "http://127.0.0.1:9/act?id=5&lang=ja");
  EXPECT_TRUE(view->isVisible());  // stays while the new page loads

  context_.gate.activityAddress.clear();
  Send(LM_REMOTE_CONTENT);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(view->loads.size(), 2u);
}

TEST_F(WebViewTest, NewWindowsGoToTheBrowserOnlyForWebAddresses) {
  StartWindow();
  RecordingWebView* view = View("webview");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->newWindow);
  for (const char* url :
       {"https://shop.example/item?x=1", "file:///etc/passwd", "javascript:alert(1)", ""}) {
    view->newWindow(QUrl(QString::fromLatin1(url)));
  }
  EXPECT_EQ(opened_, std::vector<std::string>{"https://shop.example/item?x=1"});
  EXPECT_TRUE(view->loads.empty());  // the view itself stays where it is
}

TEST_F(WebViewTest, LocalActivityUrlLoadsAsItIsWithDeveloperTools) {
  context_.server.activityUrl = "http://127.0.0.1:9/dev.html";
  context_.gate.activityAddress = "http://127.0.0.1:9/act?id=5";
  StartWindow("ja");
  RecordingWebView* view = View("webview");
  RecordingWebView* tools = View("webview_debug");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(view->loads, std::vector<std::string>{"http://127.0.0.1:9/dev.html"});
  EXPECT_EQ(view->devTools, tools);
  EXPECT_TRUE(tools->isVisible());
}

TEST_F(WebViewTest, WithoutTheRuntimeTheViewIsAnEmptyStandIn) {
  kit::Kit::Get().SetWebViewFactory(MakeWebViewFactory(false));
  context_.gate.activityAddress = "http://127.0.0.1:9/act?id=5";
  StartWindow();
  QWidget* view = kit::FindControl(form_.get(), "webview");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(dynamic_cast<WebViewControl*>(view), nullptr);
  EXPECT_EQ(view->property("class").toString(), QStringLiteral("CefDummyControl"));
  Send(LM_REMOTE_CONTENT);
  Send(LM_LANGUAGE_CHANGED);
  EXPECT_TRUE(view->isVisible());  // left alone
}

TEST(WebRuntimeTest, EnabledOnlyWithTheBrowserBuiltAndItsFolder) {
  kvx::test::TempDir folder;
  EXPECT_FALSE(WebRuntimeEnabled(folder.path()));
  folder.Write("cef/.keep", "");
  // The tests turn the browser's sandbox off (they may run as root).
  EXPECT_EQ(WebRuntimeEnabled(folder.path()), WebEngineBuilt());
}

#ifdef KVX_WEBENGINE
// One real page through the embedded browser, from a real HTTP server: the
// load end arrives, the page is the one asked for, and a link that wants a
// new window reaches the launcher instead of opening one.
TEST(EngineWebViewTest, LoadsAPageAndHandsNewWindowsOver) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the browser runtime's own start-up allocations read as leaks under ASan";
#endif
  kvx::test::TestFileServer server;
  server.AddFile(
      "page.html",
      "<html><head><title>activity ok</title></head><body>"
      "<a id='out' href='https://shop.example/item' target='_blank'>go</a></body></html>");
  EngineWebView view(nullptr);
  view.resize(490, 305);
  view.page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  int loads = 0;
  bool loaded = false;
  std::vector<std::string> requested;
  view.SetLoadEnd([&loads] { ++loads; });
  QObject::connect(&view, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
  view.SetNewWindow(
      [&requested](const QUrl& url) { requested.push_back(url.toString().toStdString()); });
  view.show();
  view.LoadUrl(QUrl(QString::fromStdString(server.BaseUrl("web") + "page.html")));
  auto spin_until = [](const std::function<bool()>& done) {
    // Waits for the browser's events, with a wake-up so a silent browser
    // ends the wait (after at most 300 of them).
    QTimer wake;
    wake.start(100);
    for (int i = 0; i < 300 && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
  };
  ASSERT_TRUE(spin_until([&loads] { return loads > 0; }));  // failed loads end too
  if (!loaded) {
    // Qt WebEngine 6.4 finds no graphics backend on the offscreen platform.
    GTEST_SKIP() << "the embedded browser cannot render a page offscreen on this machine";
  }
  EXPECT_EQ(view.title().toStdString(), "activity ok");
  view.page()->runJavaScript(QStringLiteral("window.open('https://shop.example/item', '_blank')"));
  EXPECT_TRUE(spin_until([&requested] { return !requested.empty(); }));
  EXPECT_EQ(requested, std::vector<std::string>{"https://shop.example/item"});
  EXPECT_EQ(view.url().toString().toStdString(), server.BaseUrl("web") + "page.html");
}
#endif

}  // namespace
}  // namespace kvx::ui::test
