// The real windows in all eighteen languages: every visible text fits and
// every character has a glyph. The PNGs stay in the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QEnterEvent>
#include <QPixmap>
#include <QStackedWidget>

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

// Takes the launcher's windows through staged states in each language and hands every stage to
// CheckScreen under its own screen name. Within a round the order counts: SetEngine, context
// fields and published messages build each state on the one before. A round ends by destroying the
// main form and shutting down the Kit, so the next language starts with newly built windows.
void Check(QWidget* window, const std::string& language, const std::string& screen) {
  CheckScreen(window, language, screen);
}

TEST_F(ScreensTest, MainWindowAndDialogsInEveryLanguage) {
  for (const auto& language : context::Languages()) {
    const std::string code = language.code;
    SCOPED_TRACE(code);
    StartWindow(code);
    Check(form_.get(), code, "main_install");
    SetEngine(update::StateKind::kDownloadFiles);
    Publish(context::StateChanged{});
    // 1213203456 of 2684354560 bytes is about 45 percent, so the screen is checked with a partly
    // filled bar and long figures.
    Publish(context::DownloadProgress{kUpdateRun, 2684354560, 1213203456});
    Publish(context::DownloadSpeed{kUpdateRun, 761, 13002342});
    Check(form_.get(), code, "main_download");
    SetEngine(update::StateKind::kDownloadFiles, 1, true);
    Publish(context::DownloadPaused{kUpdateRun, true});
    Check(form_.get(), code, "main_download_paused");
    SetEngine(update::StateKind::kBase);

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

    // The dialogs opened above are still alive and have to go before the Kit does. topLevelWidgets
    // returns a list of its own, so deleting a window does not disturb the loop.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (dynamic_cast<ModalDialog*>(window) != nullptr) delete window;
    }
    // Widgets go first, then the Kit, and Pump last handles what events remain.
    form_.reset();
    kit::Kit::Get().Shutdown();
    Pump();
  }
}

// The pre-download panel's pages over the main window, the confirmation and
// the progress popup.
TEST_F(ScreensTest, PreDownloadPanelAndItsWindowsInEveryLanguage) {
  for (const auto& language : context::Languages()) {
    const std::string code = language.code;
    SCOPED_TRACE(code);
    StartWindow(code);
    Publish(context::PreDownloadPageChanged{update::kPreDownloadPageOffer, 0});
    Check(form_.get(), code, "predlc_offer");
    // Set before the click, so the size is in the context when the confirmation opens.
    context_.preDownload.size = 3758096384;
    // Searching from the current page keeps the lookup away from controls on the stack's other
    // pages.
    QWidget* offer = form_->findChild<QStackedWidget*>("tab_predlc")->currentWidget();
    kit::FindControl<QAbstractButton>(offer, "btn_download_ctrl")->click();
    Pump();
    Check(OpenWindow("PreDlcForm"), code, "predlc_dialog");
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (dynamic_cast<ModalDialog*>(window) != nullptr) delete window;
    }
    // The stage is stored before the message goes out, so a handler that reads the context already
    // finds the download stage.
    context_.preDownload.stage = update::kStageDownload;
    Publish(context::PreDownloadPageChanged{update::kPreDownloadPageProgress, 1});
    // The total repeats the size set above, 3.5 GiB; 1288490188 bytes is 1.2 GiB of it, about 34
    // percent.
    Publish(context::DownloadProgress{kPreDownloadRun, 3758096384, 1288490188});
    Publish(context::DownloadSpeed{kPreDownloadRun, 2761, 13002342});
    Tick();
    Tick();
    Tick();
    Pump();
    Check(form_.get(), code, "predlc_downloading");
    // Looked up again because the panel has changed pages since the offer.
    QWidget* page = form_->findChild<QStackedWidget*>("tab_predlc")->currentWidget();
    // No real pointer moves in the test, so the hover is sent by hand. The popup is looked up
    // before the leave event below ends the hover.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(kit::FindControl(page, "box_hint"), &enter);
    Pump();
    Check(OpenWindow("PreDlcPopupForm"), code, "predlc_popup");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(kit::FindControl(page, "box_hint"), &leave);
    Publish(context::DownloadPaused{kPreDownloadRun, true});
    Check(form_.get(), code, "predlc_paused");
    Publish(context::PreDownloadPageChanged{update::kPreDownloadPageFinish, 0});
    Check(form_.get(), code, "predlc_complete");
    // The context outlives the form, so the stage is put back by hand; otherwise the next language
    // would start its window in the download stage.
    context_.preDownload.stage = update::kStageIdle;
    form_.reset();
    kit::Kit::Get().Shutdown();
    Pump();
  }
}

}  // namespace
}  // namespace kvx::ui::test
