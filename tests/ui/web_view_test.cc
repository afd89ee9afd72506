// The activity page: which address the web view loads, when it shows, where
// new windows go, the developer tools, and the empty stand-in in a window.
#include "ui/web_view.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <string>
#include <vector>

#include "context/window_messages.h"
#include "ui/deferred_web_view.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/open_link.h"
#include "ui/web_view_factory.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

// A web view that records what the window asks of it.
class RecordingWebView : public QWidget, public WebViewControl {
 public:
  explicit RecordingWebView(QWidget* parent) : QWidget(parent) {}
  QWidget* widget() override { return this; }
  void LoadUrl(const QUrl& url) override { loads.push_back(url.toString().toStdString()); }
  void SetLoadEnd(std::function<void(bool)> done) override { loadEnd = std::move(done); }
  void SetNewWindow(std::function<void(const QUrl&)> request) override {
    newWindow = std::move(request);
  }
  void ShowDevTools(WebViewControl* tools) override { devTools = tools; }

  std::vector<std::string> loads;
  std::function<void(bool)> loadEnd;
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
  void Send(uint32_t message) { test::Send(form_.get(), message); }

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

  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=5");
  context_.settings.languageCode = "pt_BR";
  Publish(context::RemoteContentChanged{});
  ASSERT_EQ(view->loads, std::vector<std::string>{"http://127.0.0.1:9/act?id=5&lang=pt_BR"});
  EXPECT_FALSE(view->isVisible());
  ASSERT_TRUE(view->loadEnd);
  view->loadEnd(true);
  EXPECT_TRUE(view->isVisible());

  context_.settings.languageCode = "ja";
  Publish(context::LanguageChanged{});
  EXPECT_EQ(view->loads.back(), "http://127.0.0.1:9/act?id=5&lang=ja");
  EXPECT_TRUE(view->isVisible());  // stays while the new page loads

  context_.gate.SetActivityAddress("");
  Publish(context::RemoteContentChanged{});
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(view->loads.size(), 2u);
}

// The gate answers after the window has asked for its page (any real
// network): the page loads with the refresh that follows the answer, and a
// page that failed is tried again with the next answer, not with every
// refresh.
TEST_F(WebViewTest, ALateGateAnswerLoadsThePageAndAFailedOneIsTriedAgain) {
  StartWindow("en");
  RecordingWebView* view = View("webview");
  ASSERT_NE(view, nullptr);
  Publish(context::StateChanged{});
  EXPECT_TRUE(view->loads.empty());

  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=5");
  Publish(context::StateChanged{});
  ASSERT_EQ(view->loads, std::vector<std::string>{"http://127.0.0.1:9/act?id=5&lang=en"});
  ASSERT_TRUE(view->loadEnd);
  view->loadEnd(false);
  Publish(context::StateChanged{});
  EXPECT_EQ(view->loads.size(), 1u);  // no answer since: no new attempt

  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=5");
  Publish(context::StateChanged{});
  EXPECT_EQ(view->loads.size(), 2u);
  view->loadEnd(true);
  // A loaded page stays as it is through later answers naming it.
  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=5");
  Publish(context::StateChanged{});
  EXPECT_EQ(view->loads.size(), 2u);
  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=6");
  Publish(context::StateChanged{});
  EXPECT_EQ(view->loads.back(), "http://127.0.0.1:9/act?id=6&lang=en");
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
  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=5");
  StartWindow("ja");
  RecordingWebView* view = View("webview");
  RecordingWebView* tools = View("webview_debug");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(view->loads, std::vector<std::string>{"http://127.0.0.1:9/dev.html"});
  EXPECT_EQ(view->devTools, tools);
  EXPECT_TRUE(tools->isVisible());
}

// With the browser runtime the layout gets deferred views: the browser is
// made only when the window's content first asks for a page, after the
// window has painted, and the calls reach it as they would a direct one.
TEST_F(WebViewTest, DeferredViewsMakeTheirBrowserOnFirstUse) {
  int made = 0;
  kit::Kit::Get().SetWebViewFactory([&made](QWidget* parent, const QString& name) -> QWidget* {
    return new DeferredWebView(parent, name, [&made](QWidget* host) {
      ++made;
      return new RecordingWebView(host);
    });
  });
  context_.server.activityUrl = "http://127.0.0.1:9/dev.html";
  StartWindow("en", MainForm::ContentTiming::kAfterFirstPaint, false);
  auto* deferred = dynamic_cast<DeferredWebView*>(kit::FindControl(form_.get(), "webview"));
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(made, 0);
  form_->show();
  Pump();
  EXPECT_EQ(made, 2);  // the page and its developer tools
  auto* view = dynamic_cast<RecordingWebView*>(deferred->Real());
  auto* tools = dynamic_cast<DeferredWebView*>(kit::FindControl(form_.get(), "webview_debug"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(view->parentWidget(), deferred);
  EXPECT_EQ(view->loads, std::vector<std::string>{"http://127.0.0.1:9/dev.html"});
  EXPECT_EQ(view->devTools, tools->Real());
  // Shown once the page has loaded, through the stand-in that holds it.
  EXPECT_FALSE(deferred->isVisible());
  ASSERT_TRUE(view->loadEnd);
  view->loadEnd(true);
  EXPECT_TRUE(deferred->isVisible());
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(made, 2);
}

TEST_F(WebViewTest, DeferredViewWhoseBrowserFailsKeepsTheEmptyStandIn) {
  kit::Kit::Get().SetWebViewFactory([](QWidget* parent, const QString& name) -> QWidget* {
    return new DeferredWebView(parent, name, [name](QWidget* host) {
      return MakeDummyWebView(host, name);  // what a broken module gives
    });
  });
  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=5");
  StartWindow("en", MainForm::ContentTiming::kAfterFirstPaint);
  auto* deferred = dynamic_cast<DeferredWebView*>(kit::FindControl(form_.get(), "webview"));
  ASSERT_NE(deferred, nullptr);
  EXPECT_TRUE(deferred->made());
  EXPECT_EQ(deferred->Real(), nullptr);
  Publish(context::RemoteContentChanged{});
  EXPECT_TRUE(deferred->isVisible());  // left alone, as the plain stand-in is
  const QList<QWidget*> inside = deferred->findChildren<QWidget*>();
  ASSERT_EQ(inside.size(), 1);
  EXPECT_EQ(inside[0]->property("class").toString(), QStringLiteral("CefDummyControl"));
}

TEST_F(WebViewTest, WithoutTheRuntimeTheViewIsAnEmptyStandIn) {
  kvx::test::TempDir withoutCef;
  kit::Kit::Get().SetWebViewFactory(MakeWebViewFactory(withoutCef.path()));
  context_.gate.SetActivityAddress("http://127.0.0.1:9/act?id=5");
  StartWindow();
  QWidget* view = kit::FindControl(form_.get(), "webview");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(dynamic_cast<WebViewControl*>(view), nullptr);
  EXPECT_EQ(view->property("class").toString(), QStringLiteral("CefDummyControl"));
  Publish(context::RemoteContentChanged{});
  Publish(context::LanguageChanged{});
  EXPECT_TRUE(view->isVisible());  // left alone
}

}  // namespace
}  // namespace kvx::ui::test
