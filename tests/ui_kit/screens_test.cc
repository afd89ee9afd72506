// Every window and layout rendered in all eighteen languages, as the skin
// preview does; the PNGs stay in the build folder to be looked at.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/file_util.h"
#include "context/languages.h"
#include "ui/kit/layout_catalog.h"
#include "ui/kit/skin_preview.h"
#include "ui/kit/text_check.h"
#include "ui_kit/kit_fixture.h"

namespace kvx::ui::kit::test {
namespace {

using ScreensTest = KitTest;

// Renders the whole skin through the preview code and turns each finding into a test failure
// naming language, screen and control. A translation that is too long for its control is caught
// here.
TEST_F(ScreensTest, EveryScreenInEveryLanguageFitsItsTexts) {
  PreviewOptions options;
  for (const auto& language : kvx::context::Languages()) options.languages.push_back(language.code);
  options.outDir = KVX_SKIN_PREVIEW_DIR;
  options.cacheRoot = cache_;
  // PNGs of an earlier run would satisfy the file checks at the end, so the folder is emptied
  // first.
  base::DeleteFolderTree(options.outDir);
  const PreviewReport report = RenderSkinPreview(options);
  ASSERT_EQ(report.error, "");
  // ADD_FAILURE does not stop the loop, so one run lists all the findings.
  for (const PreviewFinding& finding : report.findings) {
    ADD_FAILURE() << finding.language << " " << finding.screen << " " << finding.control << ": "
                  << finding.problem;
  }
  // At least one image per layout and language: 26 layouts would need 18 * 26 = 468.
  EXPECT_GE(report.images.size(), 18 * SkinLayouts().size());
  for (const char* screen : {"en/main_download.png", "ar/main_install.png", "th/settings.png",
                             "zh_CN/msgbox.png", "ru/settings_bottom.png"}) {
    EXPECT_TRUE(base::FileExists(base::JoinPath(options.outDir, screen))) << screen;
  }
}

// Three controls are made too small in different ways and one has enough room, so both missed and
// false reports show up.
TEST(TextCheckTest, FindsTextsWiderThanTheirControls) {
  QWidget window;
  window.setFixedSize(300, 220);
  auto* layout = new QVBoxLayout(&window);
  auto* narrow = new QLabel("A label far too long for the room it is given");
  narrow->setObjectName("narrow");
  narrow->setFixedWidth(80);
  auto* fits = new QLabel("Fits");
  fits->setObjectName("fits");
  auto* button = new QPushButton("Check for updates now, please");
  button->setObjectName("button");
  button->setFixedWidth(60);
  auto* wrapped = new QLabel("Wrapped text that needs several lines but gets one line of height");
  wrapped->setObjectName("wrapped");
  // Wrapping moves the shortage from width to height: the text needs several lines, but 16 pixels
  // hold about one.
  wrapped->setWordWrap(true);
  wrapped->setFixedSize(120, 16);
  layout->addWidget(narrow);
  layout->addWidget(fits);
  layout->addWidget(button);
  layout->addWidget(wrapped);
  // The window counts as shown and gets its layout done, without appearing on a screen.
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  std::set<std::string> cut;
  // A set, so neither the order of the issues nor several for one control matter.
  for (const TextIssue& issue : FindCutOffTexts(&window)) cut.insert(issue.control);
  EXPECT_EQ(cut, (std::set<std::string>{"narrow", "button", "wrapped"}));
}

TEST(TextCheckTest, FindsControlsStickingOutOfTheirContainer) {
  QWidget window;
  window.resize(200, 60);
  auto* label = new QLabel("Outside", &window);
  label->setObjectName("outside");
  // The label runs from x = 170 to 170 + 120 = 290, while the window is 200 wide. Its text would
  // fit the label itself, so the finding has to come from the container's edge.
  label->setGeometry(170, 10, 120, 20);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  const auto issues = FindCutOffTexts(&window);
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues[0].control, "outside");
  EXPECT_NE(issues[0].problem.find("clipped"), std::string::npos);
}

}  // namespace
}  // namespace kvx::ui::kit::test
