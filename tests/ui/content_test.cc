// The main window's content beside the game: the banner carousel, the news
// tabs, the link bar and where their links go.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "context/window_messages.h"
#include "ui/banner_carousel.h"
#include "ui/common_config.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/text_check.h"
#include "ui/link_bar.h"
#include "ui/open_link.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

// Sends a left press without a release, so it only works on widgets that act on the press itself.
// The assertion leaves this helper alone, not the calling test, which goes on after a null widget.
void Press(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  Pump();
}

// The widgets a layout holds, in its order.
std::vector<QWidget*> LayoutWidgets(QWidget* box) {
  std::vector<QWidget*> widgets;
  if (box == nullptr || box->layout() == nullptr) return widgets;
  for (int i = 0; i < box->layout()->count(); ++i) {
    // widget() is null for spacers and nested layouts, so the indexes of the result count widgets
    // only.
    if (QWidget* widget = box->layout()->itemAt(i)->widget()) widgets.push_back(widget);
  }
  return widgets;
}

// Replaces the two ways out of the window with recorders: links that would go to the browser land
// in opened_, and click reports land in clicks_. Tests call StartWindow() themselves, which lets
// them change the context or the beat starter first.
class ContentTest : public UiTest {
 protected:
  ContentTest() {
    SetLinkOpener([this](const QUrl& url) { opened_.push_back(url.toString().toStdString()); });
    uiReports_.uiClick = [this](const std::string& type, const std::string& action) {
      clicks_.emplace_back(type, action);
    };
  }
  // The opener is held outside the fixture and its lambda captures this, so it has to be removed
  // before opened_ is destroyed.
  ~ContentTest() override { SetLinkOpener(nullptr); }

  QWidget* Control(const char* name) const { return kit::FindControl(form_.get(), name); }
  template <class T>
  T* Control(const char* name) const {
    return kit::FindControl<T>(form_.get(), name);
  }

  // Replaces the banners with count pages that share one image but have their own link keys, then
  // publishes the change so that the carousel rebuilds. URLs of an earlier, larger set stay in
  // linkUrls, which does no harm because a banner is looked up by its own key.
  void SetBanners(int count) {
    context_.remoteContent.Get().banners.clear();
    for (int i = 0; i < count; ++i) {
      context_.remoteContent.Get().banners.push_back(
          {"main/banner_embers.png", "banner_" + std::to_string(i)});
      context_.remoteContent.Get().linkUrls["banner_" + std::to_string(i)] =
          "https://example.org/banner/" + std::to_string(i);
    }
    Publish(context::RemoteContentChanged{});
  }

  // Collected afresh on each call, because a change of the banners rebuilds the list and button
  // pointers kept from before may no longer be valid.
  std::vector<QAbstractButton*> Dots() const {
    std::vector<QAbstractButton*> dots;
    for (QWidget* host : LayoutWidgets(Control("dot_list"))) {
      dots.push_back(kit::FindControl<QAbstractButton>(host, "btn_dot"));
    }
    return dots;
  }

  // The page whose dot is drawn as current (disabled); -1 when none or
  // several are.
  int CurrentBanner() const {
    int current = -1;
    const std::vector<QAbstractButton*> dots = Dots();
    for (size_t i = 0; i < dots.size(); ++i) {
      // Exactly one dot may be disabled. With dots enabled, disabled, enabled the result is 1; a
      // second disabled dot gives -1, so a carousel that forgets to re-enable the old dot fails
      // the test.
      if (dots[i]->isEnabled()) continue;
      if (current != -1) return -1;
      current = static_cast<int>(i);
    }
    return current;
  }

  // Stands in for the passing of time: each call runs the callback the carousel handed to the
  // fixture, so no test waits for a real interval. It needs StartWindow() first, since bannerBeat_
  // is empty until then.
  void Beat(int times = 1) {
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(bannerBeat_);
      bannerBeat_();
      Pump();
    }
  }

  // URLs in the order they were opened, as QUrl prints them.
  std::vector<std::string> opened_;
  std::vector<std::pair<std::string, std::string>> clicks_;
};

TEST_F(ContentTest, BannersForZeroOneAndSeveralPages) {
  StartWindow();
  struct Case {
    int pages;
    bool leftEnabled;
    bool rightEnabled;
  };
  // The cases run on one window, so the page count grows from 0 to 3 and then shrinks to 2. A
  // rebuild that left old dots or images behind would fail the last case.
  for (const Case& c :
       {Case{0, false, false}, Case{1, false, false}, Case{3, false, true}, Case{2, false, true}}) {
    SCOPED_TRACE(c.pages);
    SetBanners(c.pages);
    auto* left = Control<QAbstractButton>("btn_scroll_left");
    auto* right = Control<QAbstractButton>("btn_scroll_right");
    ASSERT_EQ(Dots().size(), static_cast<size_t>(c.pages));
    EXPECT_EQ(Control("scroll_pages")->isVisible(), c.pages > 0);
    EXPECT_EQ(left->isVisible(), c.pages > 0);
    EXPECT_EQ(right->isVisible(), c.pages > 0);
    EXPECT_EQ(CurrentBanner(), c.pages > 0 ? 0 : -1);
    // With no pages the arrows are hidden, so their enabled state is not checked.
    if (c.pages == 0) continue;
    EXPECT_EQ(left->isEnabled(), c.leftEnabled);
    EXPECT_EQ(right->isEnabled(), c.rightEnabled);
    EXPECT_EQ(Control<QScrollArea>("scroll_pages")->horizontalScrollBar()->value(), 0);
    // Each page shows its image.
    auto* strip = Control<QScrollArea>("scroll_pages")->widget();
    const QList<QLabel*> images = strip->findChildren<QLabel*>(QStringLiteral("bk_image"));
    ASSERT_EQ(images.size(), c.pages);
    for (QLabel* image : images) EXPECT_FALSE(image->pixmap().isNull());
  }
}

// Three beats are sent but only the last one counts: those that arrive while the window is hidden
// or minimised are lost, not saved up, so the carousel ends on page 1 and not on page 3.
TEST_F(ContentTest, TheCarouselRestsWhileTheWindowIsHiddenOrMinimised) {
  StartWindow();
  SetBanners(3);
  form_->hide();
  Beat();
  EXPECT_EQ(CurrentBanner(), 0) << "hidden in the tray";
  form_->show();
  form_->showMinimized();
  Beat();
  EXPECT_EQ(CurrentBanner(), 0) << "minimised";
  form_->showNormal();
  Beat();
  EXPECT_EQ(CurrentBanner(), 1);
}

TEST_F(ContentTest, BeatAdvancesWrapsAndHoldsAfterAManualChoice) {
  StartWindow();
  SetBanners(3);
  auto* left = Control<QAbstractButton>("btn_scroll_left");
  auto* right = Control<QAbstractButton>("btn_scroll_right");
  Beat();
  EXPECT_EQ(CurrentBanner(), 1);
  EXPECT_TRUE(left->isEnabled());
  Beat();
  EXPECT_EQ(CurrentBanner(), 2);
  EXPECT_FALSE(right->isEnabled());
  // QAbstractButton::click() does nothing on a disabled button, so no hold begins and the very
  // next beat moves on.
  right->click();  // the last page: nothing happens, nothing is held
  Pump();
  EXPECT_EQ(CurrentBanner(), 2);
  Beat();
  EXPECT_EQ(CurrentBanner(), 0);  // wraps around

  right->click();
  Pump();
  EXPECT_EQ(CurrentBanner(), 1);
  // The click moved to page 1 and started a hold. The next four beats are swallowed and the fifth
  // advances to page 2.
  Beat(4);  // held for four beats
  EXPECT_EQ(CurrentBanner(), 1);
  Beat();
  EXPECT_EQ(CurrentBanner(), 2);

  // Going back holds just as going forward does: 2 becomes 1, and four beats leave it there.
  left->click();
  Pump();
  EXPECT_EQ(CurrentBanner(), 1);
  Beat(4);
  EXPECT_EQ(CurrentBanner(), 1);

  // Choosing a dot starts a new hold of four beats, although the previous one has just been used
  // up.
  Dots()[0]->click();
  Pump();
  EXPECT_EQ(CurrentBanner(), 0);
  EXPECT_FALSE(left->isEnabled());
  Beat(4);
  EXPECT_EQ(CurrentBanner(), 0);
  Beat();
  EXPECT_EQ(CurrentBanner(), 1);
}

TEST_F(ContentTest, MouseOnABannerHoldsTheCarouselAndAClickOpensItsLink) {
  StartWindow();
  SetBanners(2);
  QWidget* viewport = Control<QScrollArea>("scroll_pages")->viewport();
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(viewport, &enter);
  // Six beats are more than the four a manual choice would swallow, so what keeps the page here is
  // the mouse being over it.
  Beat(6);
  EXPECT_EQ(CurrentBanner(), 0);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(viewport, &leave);
  // Leaving ends the hold at once; no beats are swallowed afterwards.
  Beat();
  EXPECT_EQ(CurrentBanner(), 1);

  auto* strip = Control<QScrollArea>("scroll_pages")->widget();
  // Page 1 carries the key banner_1, which SetBanners() mapped to the URL ending in /1.
  Press(strip->findChildren<QLabel*>(QStringLiteral("bk_image")).at(1));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/banner/1"});
}

TEST_F(ContentTest, BeatAfterTheWindowIsGoneDoesNothing) {
  StartWindow();
  SetBanners(2);
  // A copy is needed because it plays the part of a beat still pending when the window is
  // destroyed. The callback itself has to notice that its carousel no longer exists.
  std::function<void()> beat = bannerBeat_;
  form_.reset();
  beat();
  Pump();
  SUCCEED();  // a dangling owner would crash here (and fail under ASan)
}

// The carousel's beat belongs to it: a timer on the UI thread, no round
// trip through the worker.
TEST_F(ContentTest, WithoutTheTestBeatTheCarouselBeatsOnItsOwnTimer) {
  // Must come before StartWindow(): the carousel built there then finds no starter and uses its
  // own QTimer, and bannerBeat_ stays empty.
  SetBannerBeatStarter(nullptr);
  StartWindow();
  EXPECT_FALSE(bannerBeat_);
  auto* beat = form_->findChild<QTimer*>(QStringLiteral("banner_beat"));
  ASSERT_NE(beat, nullptr);
  EXPECT_EQ(beat->intervalAsDuration(), kBannerBeat);
  // Only a carousel with somewhere to go beats.
  for (const int pages : {3, 1, 0, 2}) {
    SetBanners(pages);
    EXPECT_EQ(beat->isActive(), pages > 1) << pages;
  }
}

// Reads news_item_0, news_item_1 and so on until a number is missing, so a gap in the numbering
// ends the list early. An item without a content label gives "?", which shows up in the comparison
// instead of crashing.
std::vector<std::string> NewsContents(QWidget* page) {
  std::vector<std::string> texts;
  for (int i = 0;; ++i) {
    QWidget* item =
        kit::FindControl(page, QStringLiteral("news_item_%1").arg(i).toLatin1().constData());
    if (item == nullptr) break;
    auto* content = kit::FindControl<QLabel>(item, "news_content");
    texts.push_back(content == nullptr ? "?" : content->text().toStdString());
  }
  return texts;
}

std::string LabelText(QWidget* label) {
  auto* name = kit::FindControl<QLabel>(label, "tab_name");
  return name == nullptr ? "?" : name->text().toStdString();
}

TEST_F(ContentTest, NewsFollowsTheLanguageAndKeepsTheLastFourEntries) {
  StartWindow("en");
  std::vector<QWidget*> labels = LayoutWidgets(Control("tab_labels"));
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(LabelText(labels[0]), "News");
  auto* pages = Control<QStackedWidget>("tab_pages");
  EXPECT_EQ(NewsContents(pages->currentWidget()),
            (std::vector<std::string>{"Season of Embers", "Patch notes 1.4.2"}));

  // The language, the settings and the reloaded content must all be in place before
  // LanguageChanged is published, because the news is rebuilt from them when the message arrives.
  kit::Kit::Get().SwitchLanguage("ja");
  context_.settings.languageCode = "ja";
  ASSERT_TRUE(LoadCommonConfig("ja", &context_.remoteContent.Get()));
  Publish(context::LanguageChanged{});
  labels = LayoutWidgets(Control("tab_labels"));
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(LabelText(labels[0]), "ニュース");
  EXPECT_EQ(NewsContents(pages->currentWidget()).at(0), "残り火の季節");

  // Entries 1 to 5 are dated 06-11 to 06-15. Keeping the last four drops entry 1, so the first
  // date on the page is 06-12.
  context::NewsTab five{"Five", {}};
  for (int i = 1; i <= 5; ++i) {
    five.entries.push_back(
        {"entry " + std::to_string(i), "06-1" + std::to_string(i), "tip", "FAQ"});
  }
  context_.remoteContent.Get().newsTabs = {{"One", {{"only", "06-01", "", "missing"}}}, five};
  Publish(context::RemoteContentChanged{});
  labels = LayoutWidgets(Control("tab_labels"));
  ASSERT_EQ(labels.size(), 2u);
  ASSERT_EQ(pages->count(), 2);
  // Replacing the tabs selects the first one.
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(NewsContents(pages->widget(1)),
            (std::vector<std::string>{"entry 2", "entry 3", "entry 4", "entry 5"}));
  auto* date = kit::FindControl<QLabel>(pages->widget(1), "news_date");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->text().toStdString(), "06-12");
}

TEST_F(ContentTest, NewsLabelSelectsItsTabAndAnEntryOpensItsLink) {
  StartWindow();
  context_.remoteContent.Get().newsTabs = {
      {"A", {{"a1", "", "", "Forum_forum"}}},
      {"B", {{"b1", "", "", "FAQ"}, {"b2", "", "", "missing"}}}};
  Publish(context::RemoteContentChanged{});
  const std::vector<QWidget*> labels = LayoutWidgets(Control("tab_labels"));
  ASSERT_EQ(labels.size(), 2u);
  // A selected tab shows itself in two ways, a disabled name and a visible line, and both have to
  // change together.
  auto selected = [&labels](size_t i) {
    return !kit::FindControl(labels[i], "tab_name")->isEnabled() &&
           kit::FindControl(labels[i], "tab_line")->isVisible();
  };
  EXPECT_TRUE(selected(0));
  EXPECT_FALSE(selected(1));
  Press(labels[1]);
  auto* pages = Control<QStackedWidget>("tab_pages");
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_FALSE(selected(0));
  EXPECT_TRUE(selected(1));

  Press(kit::FindControl(pages->currentWidget(), "news_item_0"));
  Press(kit::FindControl(pages->currentWidget(), "news_item_1"));  // no URL for its key
  // Two entries were pressed but only one link opened: a key without a URL is ignored silently.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], context_.remoteContent.Get().linkUrls.at("FAQ"));
}

TEST_F(ContentTest, LinkBarInConfigurationOrderReportsEveryClick) {
  StartWindow();
  const std::vector<QWidget*> buttons = LayoutWidgets(Control("jump_links"));
  std::vector<std::string> keys;
  for (QWidget* button : buttons)
    keys.push_back(button->property("linkKey").toString().toStdString());
  EXPECT_EQ(keys, (std::vector<std::string>{"Forum_forum", "Forum_news", "Forum_video", "FAQ"}));
  EXPECT_EQ(buttons[0]->toolTip().toStdString(), kit::Kit::Get().Text("STRING_TIP_FORUM"));

  // Erased after the bar was built, which shows that the URL is looked up at the click and not
  // stored in the button.
  context_.remoteContent.Get().linkUrls.erase("Forum_news");
  for (QWidget* button : buttons) qobject_cast<QAbstractButton*>(button)->click();
  Pump();
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://www.verdanor-game.invalid/community?lang=en",
                                      "https://www.verdanor-game.invalid/videos?lang=en",
                                      "https://www.verdanor-game.invalid/help?lang=en"}));
  // Four reports against three opened links: the news button is reported although it no longer
  // leads anywhere. The Forum_ prefix is dropped, so Forum_video becomes video, while FAQ stays
  // whole.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"community", "forum"}, {"community", "news"}, {"community", "video"}, {"community", "FAQ"}};
  EXPECT_EQ(clicks_, expected);
}

// The launcher paints its window before it builds the content: the first
// frame shows without link bar, banners and news, the next ones with them.
// The after-first-paint hook (the launcher starts its worker's beat there)
// runs once, before the content is built.
TEST_F(ContentTest, ContentAfterTheFirstPaintIsBuiltOnceTheWindowHasPainted) {
  // The last argument leaves the window unshown, so the state before the first paint can be
  // checked and the hook set in time.
  StartWindow("en", MainForm::ContentTiming::kAfterFirstPaint, false);
  int hookRuns = 0;
  bool contentAtHook = false;
  // Notes whether any dots exist at the moment the hook runs. Checking after Pump() would be too
  // late, as the content is there by then.
  form_->SetAfterFirstPaint([&] {
    ++hookRuns;
    contentAtHook = !Dots().empty();
  });
  EXPECT_TRUE(LayoutWidgets(Control("jump_links")).empty());
  EXPECT_TRUE(Dots().empty());
  EXPECT_EQ(form_->tray(), nullptr) << "the tray comes with the content";
  form_->show();
  Pump();
  EXPECT_EQ(hookRuns, 1);
  EXPECT_FALSE(contentAtHook);
  EXPECT_NE(form_->tray(), nullptr);
  EXPECT_FALSE(form_->windowIcon().isNull());
  EXPECT_EQ(LayoutWidgets(Control("jump_links")).size(), 4u);
  EXPECT_EQ(Dots().size(), context_.remoteContent.Get().banners.size());
  EXPECT_FALSE(Dots().empty());
  // Built once: messages now reach the parts.
  SetBanners(3);
  EXPECT_EQ(Dots().size(), 3u);
  // A second paint must neither run the hook again nor build the content twice.
  form_->repaint();
  Pump();
  EXPECT_EQ(hookRuns, 1);
}

// A window the window manager keeps from painting (started minimised)
// still gets its content, icon and tray, a second after it was built.
TEST_F(ContentTest, AWindowThatDoesNotPaintGetsItsContentAndTrayAllTheSame) {
  StartWindow("en", MainForm::ContentTiming::kAfterFirstPaint, false);
  int hookRuns = 0;
  form_->SetAfterFirstPaint([&] { ++hookRuns; });
  // Pumps for up to 300 * 10 ms, about three seconds, and stops as soon as the tray appears. The
  // wait has to pump events, since a plain sleep would keep the window's own delayed work from
  // running.
  for (int i = 0; i < 300 && form_->tray() == nullptr; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(form_->isVisible());
  EXPECT_NE(form_->tray(), nullptr);
  EXPECT_FALSE(form_->windowIcon().isNull());
  EXPECT_FALSE(Dots().empty());
  EXPECT_EQ(hookRuns, 1);
  // Its first paint later builds nothing twice.
  form_->show();
  Pump();
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(Dots().size(), context_.remoteContent.Get().banners.size());
}

TEST_F(ContentTest, LinkBarIsRebuiltOnALanguageSwitch) {
  StartWindow();
  context_.remoteContent.Get().linkButtons = {
      {"../menu/img_icon_faq_normal.png", "../menu/img_icon_faq_hot.png", "", "FAQ"}};
  // The bar keeps its four old buttons here although the table already holds one; only the
  // language message makes it read the table again.
  Publish(context::RemoteContentChanged{});  // not a link bar message
  EXPECT_EQ(LayoutWidgets(Control("jump_links")).size(), 4u);
  Publish(context::LanguageChanged{});
  const std::vector<QWidget*> buttons = LayoutWidgets(Control("jump_links"));
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->size(), QSize(40, 40));  // the icon's own size
}

// The whole window as a player sees it first, for the project's documents:
// build/<preset>/ui_screens/main_window.png.
TEST_F(ContentTest, WholeWindowPicture) {
  context_.settings.gamePath = "/home/player/Games/Verdanor Game";
  StartWindow("en");
  // Fails when a text does not fit its control, so a longer string or a narrower control is caught
  // before the picture is saved.
  EXPECT_TRUE(kit::FindCutOffTexts(form_.get()).empty());
  const QString folder = QString::fromLatin1(KVX_UI_SCREENS_DIR);
  QDir().mkpath(folder);
  const QPixmap picture = form_->grab();
  // Measured in device-independent pixels, so the check also holds on a scaled display, where the
  // pixmap itself has more pixels.
  EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(1340, 750));
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/main_window.png")));
}

// Only the exact, case-sensitive prefix is removed: forum_x stays as it is. A bare Forum_ is still
// reported, with an empty action.
TEST(CommunityActionTest, ForumPrefixIsDropped) {
  const std::pair<const char*, const char*> cases[] = {{"Forum_youtube", "youtube"},
                                                       {"FAQ", "FAQ"},
                                                       {"Forum_", ""},
                                                       {"forum_x", "forum_x"},
                                                       {"Privacy", "Privacy"}};
  for (const auto& [key, action] : cases) {
    std::vector<std::string> clicks;
    UiReports reports;
    reports.uiClick = [&clicks](const std::string& type, const std::string& name) {
      clicks.push_back(type + " " + name);
    };
    telemetry::ReportCommunityLink(reports, key);
    EXPECT_EQ(clicks, std::vector<std::string>{std::string("community ") + action}) << key;
  }
}

TEST(OpenLinkTest, OnlyHttpAndHttpsReachTheBrowser) {
  std::vector<std::string> opened;
  SetLinkOpener([&opened](const QUrl& url) { opened.push_back(url.toString().toStdString()); });
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b=1", true},
      {"HTTP://Example.org/", true},
      {"http://127.0.0.1:8080/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.org/a", false},
      {"mailto:a@example.org", false},
      {"", false},
      {"/relative/path", false},
      {"example.org/a", false},
      {"http://", false},
      {"https:///path-only", false},
  };
  for (const auto& [url, allowed] : cases) {
    opened.clear();
    EXPECT_EQ(OpenLink(url), allowed) << url;
    // The return value and the call to the opener must agree, so a refused link may not reach the
    // opener at all.
    EXPECT_EQ(opened.size(), allowed ? 1u : 0u) << url;
  }
  context::RemoteContent content;
  // Opening by key applies the same check to the stored URL, so a file: entry in the table is
  // refused just like an unknown or empty key.
  content.linkUrls = {{"ok", "https://example.org/"}, {"bad", "file:///tmp/x"}};
  EXPECT_TRUE(OpenLinkKey(content, "ok"));
  EXPECT_FALSE(OpenLinkKey(content, "bad"));
  EXPECT_FALSE(OpenLinkKey(content, "missing"));
  EXPECT_FALSE(OpenLinkKey(content, ""));
  // The opener captures the local vector by reference and would outlive it without this reset.
  SetLinkOpener(nullptr);
}

}  // namespace
}  // namespace kvx::ui::test
