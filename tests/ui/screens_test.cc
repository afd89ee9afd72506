// The real windows in all eighteen languages: every visible text fits and
// every character has a glyph. The PNGs stay in the build folder.
#include <gtest/gtest.h>

#include "context/languages.h"
#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/message_box.h"
#include "ui/modal_dialog.h"
#include "ui/setup_path_form.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

using ScreensTest = UiTest;

void Check(QWidget* window, const std::string& language, const std::string& screen) {
  CheckScreen(window, language, screen);
}

TEST_F(ScreensTest, MainWindowAndDialogsInEveryLanguage) {
  for (const auto& language : context::Languages()) {
    const std::string code = language.code;
    SCOPED_TRACE(code);
    StartWindow(code);
    Check(form_.get(), code, "main_install");
    SetEngine(kKindDownloadFiles);
    kit::SendWindowMessage(form_.get(), LM_REFRESH_STATE);
    kit::SendWindowMessage(form_.get(), LM_DOWNLOAD_PROGRESS, 2684354560, 1213203456);
    kit::SendWindowMessage(form_.get(), LM_DOWNLOAD_SPEED, 761, 13002342);
    Check(form_.get(), code, "main_download");
    SetEngine(kKindDownloadFiles, 1, true);
    kit::SendWindowMessage(form_.get(), LM_DOWNLOAD_PAUSED, 0, 1);
    Check(form_.get(), code, "main_download_paused");
    SetEngine(kKindNone);

    context::MessageBoxRequest request;
    request.title = context::UiText::Id("STRING_NOTICE");
    request.content = context::UiText::Id("STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
    request.yesButton = context::UiText::Id("STRING_CONFIRM");
    request.noButton = context::UiText::Id("STRING_CANCEL");
    request.style = context::kMessageBoxSwapButtons;
    Check(OpenMessageBox(context_, std::move(request)), code, "msgbox_close");

    context::OptionsBoxRequest options;
    options.question = context::UiText::Id("STRING_SHUT_OPTION_NOTICE");
    options.options = {context::UiText::Id("STRING_SHUT_OPTION_TRAYICON"),
                       context::UiText::Id("STRING_SHUT_OPTION_EXIT")};
    options.button = context::UiText::Id("STRING_CONFIRM");
    Check(OpenOptionsBox(std::move(options)), code, "optionsbox_close");

    Check(form_->OpenSetupPath(), code, "setup_path");

    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (dynamic_cast<ModalDialog*>(window) != nullptr) delete window;
    }
    form_.reset();
    kit::Kit::Get().Shutdown();
    Pump();
  }
}

}  // namespace
}  // namespace kvx::ui::test
