// The settings window in all eighteen languages, each page scrolled to the
// top: every visible text fits and has its glyphs. The PNGs stay in the
// build folder.
#include <QScrollArea>
#include <QScrollBar>

#include "context/languages.h"
#include "setting_form_fixture.h"

namespace kvx::ui::test {
namespace {

using SettingScreensTest = SettingFormTest;

TEST_F(SettingScreensTest, EveryPageInEveryLanguage) {
  for (const auto& language : context::Languages()) {
    const std::string code = language.code;
    SCOPED_TRACE(code);
    context_.settings.languageType = context::LanguageIndexOfCode(code);
    context_.settings.downloadLimit = true;
    context_.versions.launcher = "1.0.7";
    context_.versions.gameDisplay = "1.4.2";
    SettingForm* form = Open(code);
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < SettingForm::kPageCount; ++i) {
      form->SelectTab(i);
      CheckScreen(form, code, "settings_page" + std::to_string(i));
    }
    form->Cancel();
    CloseWindowAndKit();
  }
}

}  // namespace
}  // namespace kvx::ui::test
