/*
 * Loads the skin's layouts offscreen and checks what the program relies on afterwards: named
 * controls, their kinds and sizes, texts, images, web views and tab pages. The tests start the kit
 * first, then load a layout into a host widget and look controls up in it by name. The kit is one
 * shared object reached through Kit::Get(), so a language, an overwritten string or a web view
 * factory set there affects whatever is loaded or shown after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <memory>

#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/layout_catalog.h"
#include "ui/kit/skin_images.h"
#include "ui_kit/kit_fixture.h"

namespace kvx::ui::kit::test {
namespace {

using LayoutsTest = KitTest;

// A failed load is recorded with the layout's path and reason, but does not stop the test: the
// host comes back empty and later lookups in it find nothing. The loaded controls live under the
// host, so pointers found in it last only as long as the returned pointer is held.
std::unique_ptr<QWidget> Load(const std::string& layout) {
  auto host = std::make_unique<QWidget>();
  std::string error;
  EXPECT_NE(Kit::Get().LoadLayout(layout, host.get(), &error), nullptr) << layout << ": " << error;
  return host;
}

// The catalog is the contract here: a control renamed in a layout but not in the catalog fails
// with the layout's path and the missing name.
TEST_F(LayoutsTest, EveryLayoutLoadsWithTheControlsTheWindowsLookUp) {
  StartKit("en");
  // A lower bound leaves room for new layouts, while an empty or shortened catalog cannot let the
  // loop below pass without checking anything.
  ASSERT_GE(SkinLayouts().size(), 26u);
  for (const LayoutInfo& layout : SkinLayouts()) {
    auto host = Load(layout.path);
    for (const std::string& name : layout.controls) {
      EXPECT_NE(FindControl(host.get(), name.c_str()), nullptr) << layout.path << ": " << name;
    }
    // An entry with an empty size has no fixed size to compare, so only its controls are checked.
    if (!layout.size.isEmpty()) {
      EXPECT_EQ(host->size(), layout.size) << layout.path;
    }
  }
}

// The typed lookups require the Qt class as well as the name. The windows add pages to the two
// stacks, so a plain widget of the same name would not do.
TEST_F(LayoutsTest, ControlKindsMatchWhatTheWindowsDoWithThem) {
  StartKit("en");
  auto main = Load("main/skin.xml");
  EXPECT_NE(FindControl<QStackedWidget>(main.get(), "tab_assets"), nullptr);
  EXPECT_NE(FindControl<QStackedWidget>(main.get(), "tab_predlc"), nullptr);
  EXPECT_NE(FindControl<QPushButton>(main.get(), "btn_game"), nullptr);
  EXPECT_NE(FindControl(main.get(), "jump_links")->layout(), nullptr)
      << "the link bar takes buttons";
  EXPECT_EQ(FindControl(main.get(), "tab_assets")->width(), 950);
  EXPECT_EQ(FindControl(main.get(), "tab_predlc")->width(), 240);
  auto download = Load("main/tab_asset_download.xml");
  EXPECT_EQ(FindControl(download.get(), "progress")->size(), QSize(848, 25));
  auto predlc = Load("main/tab_predlc_download.xml");
  EXPECT_EQ(FindControl(predlc.get(), "progress")->size(), QSize(180, 4));
}

// Covers both ways of giving a control its text. An id is resolved again at each language switch,
// while literal text such as a version number has to survive it unchanged.
TEST_F(LayoutsTest, TextIdsFollowALanguageSwitchButPlainTextStays) {
  StartKit("en");
  auto main = Load("main/skin.xml");
  auto* game = FindControl<QPushButton>(main.get(), "btn_game");
  auto* version = FindControl<QLabel>(main.get(), "text_version");
  ASSERT_NE(game, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(game->text(), "Play");
  EXPECT_EQ(game->toolTip(), "");
  SetText(version, "1.4.2");
  SetTextId(game, "STRING_UPDATE_GAME");
  // This tooltip is not set by the test, so it shows that ids written in the layout are followed
  // too, not just those given through SetTextId.
  auto* settings = FindControl(main.get(), "btn_settings");
  EXPECT_EQ(settings->toolTip(), "Settings");

  Kit::Get().SwitchLanguage("de");
  EXPECT_EQ(game->text(), "Aktualisieren");
  EXPECT_EQ(TextIdOf(game), "STRING_UPDATE_GAME");
  EXPECT_EQ(settings->toolTip(), "Einstellungen");
  EXPECT_EQ(version->text(), "1.4.2");

  // The same widgets go through all the switches without a reload. Left-to-right is checked here
  // first, so the Arabic step below proves a real change of direction.
  Kit::Get().SwitchLanguage("zh_CN");
  EXPECT_EQ(game->text(), QString::fromUtf8("更新"));
  EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
  Kit::Get().SwitchLanguage("ar");
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(game->text(), QString::fromUtf8("تحديث"));
}

// The overwrite has to come after the start, because loading a string table drops earlier
// overwrites, and before the layout is loaded, because that is when the title label resolves its
// id.
TEST_F(LayoutsTest, OverwrittenStringsShowOnTheNextTextId) {
  StartKit("en");
  Kit::Get().OverwriteString("STRING_GAME_TITLE", "Verdanor Online");
  auto main = Load("main/skin.xml");
  EXPECT_EQ(FindControl<QLabel>(main.get(), "wnd_title")->text(), "Verdanor Online");
}

TEST_F(LayoutsTest, ClassSwitchRestylesAndKeepsTheFixedSize) {
  StartKit("en");
  auto page = Load("main/tab_asset_download.xml");
  auto* button = FindControl<QPushButton>(page.get(), "btn_download_ctrl");
  ASSERT_NE(button, nullptr);
  const QSize fixed = button->size();
  // Equal minimum and maximum sizes are how Qt expresses a fixed size. Without that the size
  // checks after the class switch would prove nothing, hence the assertion.
  ASSERT_EQ(button->minimumSize(), button->maximumSize());
  page->show();
  const QImage pause = button->grab().toImage();
  SetClass(button, "btn_continue");
  // Restyling can post events. They are handled here, so that the sizes and the second picture are
  // read from the settled button.
  QApplication::processEvents();
  EXPECT_EQ(button->property("class").toString(), "btn_continue");
  EXPECT_EQ(button->size(), fixed);
  EXPECT_EQ(button->minimumSize(), fixed);
  EXPECT_EQ(button->maximumSize(), fixed);
  EXPECT_NE(button->grab().toImage(), pause) << "the continue icon replaced the pause icon";
}

TEST_F(LayoutsTest, ChannelListsHideControlsOfOtherChannels) {
  StartKit("en");
  auto main = Load("main/skin.xml");
  // isVisible() is false for a child of a window that is not shown. Without this call the hidden
  // badge would pass for the wrong reason and the other two would fail.
  main->show();
  EXPECT_TRUE(FindControl(main.get(), "img_publisher")->isVisible()) << "listed: VN";
  EXPECT_TRUE(FindControl(main.get(), "img_age_rating")->isVisible());
  EXPECT_FALSE(FindControl(main.get(), "img_region_badge")->isVisible()) << "listed: CN KR";
}

// The strings stay English in all rounds and only the image language varies. With "en" the logo
// resolves to main/logo_en.png, with "fr" it falls back to main/logo.png.
TEST_F(LayoutsTest, LanguageImagesAreLookedUpUnderTheLanguageFirst) {
  const struct {
    const char* imageLanguage;
    const char* expected;
  } cases[] = {{"en", "main/logo_en.png"}, {"fr", "main/logo.png"}, {"", "main/logo.png"}};
  for (const auto& c : cases) {
    StartKit("en", c.imageLanguage);
    auto main = Load("main/skin.xml");
    const QString file = BackgroundImageFile(FindControl(main.get(), "logo"));
    // The added slash makes the match begin at a folder boundary.
    EXPECT_TRUE(file.endsWith(QString("/%1").arg(c.expected)))
        << c.imageLanguage << ": " << file.toStdString();
    // Each round needs a kit started with its own image language, so this one is ended before the
    // next StartKit.
    Kit::Get().Shutdown();
  }
}

// The caller gets three signals it can rely on: a null result, an error naming the file, and a
// host without any half-built children.
TEST_F(LayoutsTest, AMissingLayoutLeavesItsHostEmpty) {
  StartKit("en");
  QWidget host;
  std::string error;
  EXPECT_EQ(Kit::Get().LoadLayout("main/tab_missing.xml", &host, &error), nullptr);
  EXPECT_NE(error.find("tab_missing.xml"), std::string::npos) << error;
  EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
  EXPECT_EQ(FindControl(&host, "btn_game"), nullptr);
}

TEST_F(LayoutsTest, WebViewsComeFromTheInstalledFactory) {
  StartKit("en");
  {
    auto main = Load("main/skin.xml");
    QWidget* view = FindControl(main.get(), "webview");
    ASSERT_NE(view, nullptr);
    // className() names the exact class, so a view derived from QWidget would not pass as the
    // dummy.
    EXPECT_STREQ(view->metaObject()->className(), "QWidget") << "without a factory: a dummy";
  }
  std::vector<std::string> made;
  // The factory is asked while a layout is being built, so it must be in place before the load. It
  // returns a QLabel because the typed lookups can tell that from the plain dummy. It sets no
  // object name, yet the views are found by name below, so the naming is done by the kit.
  Kit::Get().SetWebViewFactory([&made](QWidget* parent, const QString& name) -> QWidget* {
    made.push_back(name.toStdString());
    return new QLabel(parent);
  });
  auto main = Load("main/skin.xml");
  // The factory holds a reference to the local vector and the kit outlives this scope, so it is
  // removed as soon as the load is done.
  Kit::Get().SetWebViewFactory({});
  EXPECT_EQ(made, (std::vector<std::string>{"webview", "webview_debug"}));
  EXPECT_NE(FindControl<QLabel>(main.get(), "webview"), nullptr);
  EXPECT_NE(FindControl<QLabel>(main.get(), "webview_debug"), nullptr);
}

TEST_F(LayoutsTest, TabPagesAndTextColours) {
  StartKit("en");
  auto main = Load("main/skin.xml");
  QWidget* assets = FindControl(main.get(), "tab_assets");
  // Four pages make 0 to 3 the valid indexes: 2 is accepted below and 4, one past the end, is
  // refused.
  for (int i = 0; i < 4; ++i) qobject_cast<QStackedWidget*>(assets)->addWidget(new QWidget);
  EXPECT_TRUE(SelectPage(assets, 2));
  EXPECT_EQ(CurrentPage(assets), 2);
  EXPECT_FALSE(SelectPage(assets, 4));
  // A control that is not a stack is refused with false, even for page 0.
  EXPECT_FALSE(SelectPage(FindControl(main.get(), "btn_game"), 0));

  auto setup = Load("setup/skin.xml");
  auto* freeSpace = FindControl<QLabel>(setup.get(), "lable_free_space");
  SetTextColor(freeSpace, "red");
  // Colour names are the skin's own: "red" is #FF5C5C here, not Qt's pure red.
  EXPECT_EQ(freeSpace->palette().color(QPalette::WindowText), QColor("#FF5C5C"));
  SetTextColor(freeSpace, "graya2");
  EXPECT_EQ(freeSpace->palette().color(QPalette::WindowText), QColor("#A2A2A2"));
}

}  // namespace
}  // namespace kvx::ui::kit::test
