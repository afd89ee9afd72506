// The pre-download offer: the confirmation dialog with its space check, its
// answers, and what the offer page starts (or refuses to start).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QStackedWidget>
#include <tuple>

#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/kit/window_stack.h"
#include "ui/message_box.h"
#include "ui/predlc_form.h"
#include "ui/setup_path_form.h"
#include "ui/size_format.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

// Opens the main window on the offer page and records the steps it reports. A test starts with
// StartOffer(), clicks through ClickOffer(), answers the dialog or message box that opens, and
// then lets RunWorker() carry out whatever was requested.
class PreDlcOfferTest : public UiTest {
 protected:
  // The step hook is set before the window starts, so that no report is missed. Publishing the
  // offer page brings up the button the other helpers need.
  void StartOffer(const std::string& language = "en") {
    uiReports_.launcherStep = [this](const std::string& step) { steps_.push_back(step); };
    StartWindow(language);
    Publish(context::PreDownloadPageChanged{update::kPreDownloadPageOffer, 0});
    Pump();
  }
  // Looked up on each call, since the current page changes when a page event is published.
  QWidget* Page() const { return form_->findChild<QStackedWidget*>("tab_predlc")->currentWidget(); }
  QAbstractButton* Button() const {
    return kit::FindControl<QAbstractButton>(Page(), "btn_download_ctrl");
  }
  // Pumps after the click, so callers can look for the opened window straight away.
  void ClickOffer() {
    Button()->click();
    Pump();
  }
  static std::string Text(QWidget* root, const char* name) {
    return kit::FindControl(root, name)->property("text").toString().toStdString();
  }

  std::vector<std::string> steps_;
};

TEST_F(PreDlcOfferTest, DialogShowsSizeAndFreeSpaceRedWhenShort) {
  uint64_t freeBytes = 0;
  ASSERT_TRUE(FreeSpaceFor(env_.Join("launcher"), &freeBytes));
  // The first size needs a disk with at least 512 MiB free. The second exceeds the free space
  // measured above by 64 GiB, so it stays too large even if other processes free some space
  // meanwhile.
  const std::tuple<const char*, uint64_t, bool> cases[] = {
      {"fits", 512ull << 20, false},
      {"short", freeBytes + (64ull << 30), true},
  };
  StartOffer();
  for (const auto& [name, size, red] : cases) {
    SCOPED_TRACE(name);
    context_.preDownload.size = size;
    ClickOffer();
    auto* dialog = OpenWindow<PreDlcForm>("PreDlcForm");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), QSize(580, 418));
    EXPECT_EQ(Text(dialog, "text_size_value"), FormatSize(size));
    // Free space moves while other tests write; its unit and form do not.
    const std::string space = Text(dialog, "text_space_value");
    EXPECT_EQ(space.size(), FormatSize(freeBytes).size()) << space;
    QWidget* value = kit::FindControl(dialog, "text_space_value");
    EXPECT_EQ(value->property("textColor").toString() == "red", red);
    // The property shows which colour was asked for, the palette whether it reached the label. A
    // style that ignores the property would pass the first check and fail here.
    const QColor drawn = value->palette().color(QPalette::WindowText);
    EXPECT_EQ(drawn == QColor("#FF5C5C"), red) << drawn.name().toStdString();
    // The dialog is closed before the next row, so that each size is shown by a newly opened one.
    dialog->Click("btn_cancel");
    Pump();
  }
}

TEST_F(PreDlcOfferTest, OnlyConfirmStartsThePreDownload) {
  enum Answer { kConfirm, kReturn, kCancel, kClose, kEscape, kWindowClose };
  const std::tuple<const char*, Answer, bool> cases[] = {
      {"cancel", kCancel, false}, {"close", kClose, false},
      {"escape", kEscape, false}, {"window manager", kWindowClose, false},
      {"return", kReturn, true},  {"confirm", kConfirm, true},
  };
  StartOffer();
  for (const auto& [name, answer, starts] : cases) {
    SCOPED_TRACE(name);
    // One window serves all rows. The flag, the recorded steps and the offer page are put back
    // here, because a confirmed row leaves the first two set and the button disabled.
    context_.preDownload.wanted = false;
    steps_.clear();
    Publish(context::PreDownloadPageChanged{update::kPreDownloadPageOffer, 0});  // the offer again
    Pump();
    ClickOffer();
    auto* dialog = OpenWindow<PreDlcForm>("PreDlcForm");
    ASSERT_NE(dialog, nullptr);
    // Running the worker with the dialog still open shows that opening it alone requests nothing.
    RunWorker();
    EXPECT_FALSE(PreDownloadRunning());
    // Three answers are buttons found by name; the others reach the dialog as a window close or as
    // a key press.
    if (answer == kConfirm || answer == kCancel || answer == kClose) {
      dialog->Click(answer == kConfirm  ? "btn_confirm"
                    : answer == kCancel ? "btn_cancel"
                                        : "btn_close");
    } else if (answer == kWindowClose) {
      dialog->close();
    } else {
      QKeyEvent key(QEvent::KeyPress, answer == kEscape ? Qt::Key_Escape : Qt::Key_Return,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(dialog, &key);
    }
    Pump();
    EXPECT_EQ(OpenWindow("PreDlcForm"), nullptr);
    EXPECT_EQ(context_.preDownload.wanted.load(), starts);
    // A confirmed offer disables its button until the page is published again, so the same offer
    // cannot be started twice.
    EXPECT_EQ(Button()->isEnabled(), !starts);
    RunWorker();
    EXPECT_EQ(PreDownloadRunning(), starts);
    StopEngineWork();
    // The step is reported once per confirmed offer, and a refusal reports nothing.
    EXPECT_EQ(steps_,
              starts ? std::vector<std::string>{"pre_install"} : std::vector<std::string>{});
  }
}

TEST_F(PreDlcOfferTest, BlockingRunsRefuseWithAMessageRequestPatchDoesNot) {
  const std::tuple<update::StateKind, bool> kinds[] = {
      {update::StateKind::kPrepare, true},       {update::StateKind::kRequestRemote, true},
      {update::StateKind::kCheckVersion, true},  {update::StateKind::kRequestPatch, false},
      {update::StateKind::kDownloadFiles, true}, {update::StateKind::kApplyUpdate, true},
      {update::StateKind::kEnterGame, false},    {update::StateKind::kBase, false},
  };
  StartOffer();
  for (const auto& [kind, blocks] : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The blocking rule is not the same as EngineSnapshot::Busy(): kRequestPatch counts as busy
    // for the game, yet here it lets the dialog open.
    SetEngine(kind);
    ClickOffer();
    auto* box = OpenWindow<MessageBox>("MsgBox");
    auto* dialog = OpenWindow<PreDlcForm>("PreDlcForm");
    // One window or the other opens, not both: a blocked click gets the message in place of the
    // dialog.
    EXPECT_EQ(box != nullptr, blocks);
    EXPECT_EQ(dialog != nullptr, !blocks);
    if (box != nullptr) {
      EXPECT_EQ(kit::TextIdOf(kit::FindControl(box, "content")), "STRING_ERROR_DLC_OCCUPIED");
      // Shows that the refused click left nothing behind for the worker to start.
      RunWorker();
      EXPECT_FALSE(PreDownloadRunning());
      box->Click("btn_yes");
    }
    if (dialog != nullptr) {
      // Goes through to a running pre-download, so the unblocked kinds are checked on confirm as
      // well as on opening.
      dialog->Click("btn_confirm");
      Pump();
      EXPECT_TRUE(context_.preDownload.wanted);
      RunWorker();
      EXPECT_TRUE(PreDownloadRunning());
      StopEngineWork();
      // Cleared by hand, since a flag left over from this row would hide a missing one in the
      // next.
      context_.preDownload.wanted = false;
      Publish(context::PreDownloadPageChanged{update::kPreDownloadPageOffer,
                                              0});  // enables the button again
    }
    Pump();
  }
}

TEST_F(PreDlcOfferTest, RunStartedWhileTheDialogWasOpenRefusesTheConfirm) {
  StartOffer();
  ClickOffer();
  auto* dialog = OpenWindow<PreDlcForm>("PreDlcForm");
  ASSERT_NE(dialog, nullptr);
  // The click passed the check while the engine was idle. The state changes under the open dialog,
  // so the confirm has to check again; relying on the first check would start two downloads side
  // by side.
  SetEngine(update::StateKind::kDownloadFiles);
  dialog->Click("btn_confirm");
  Pump();
  ASSERT_NE(OpenWindow("MsgBox"), nullptr);
  EXPECT_FALSE(context_.preDownload.wanted);
  RunWorker();
  EXPECT_FALSE(PreDownloadRunning());
  // The step is reported after the second check, so a refused confirm leaves no trace in the
  // reports.
  EXPECT_TRUE(steps_.empty());
}

TEST_F(PreDlcOfferTest, UnfinishedPreDownloadContinuesWithoutTheDialog) {
  // The version names the folder that is searched for an unfinished download, so it has to match
  // the path of the file below. Both are in place before the offer page is shown, because the page
  // picks its text and button from them.
  context_.preDownload.SetVersion("1_0_3");
  env_.Write("launcher/update/predownload/1_0_3/tmp_predownload_version_map.txt", "{}");
  StartOffer();
  EXPECT_EQ(kit::TextIdOf(kit::FindControl(Page(), "text_info")), "STRING_PREDLC_CONTINUE");
  EXPECT_EQ(Button()->property("class").toString(), "btn_continue_predlc");
  EXPECT_EQ(Button()->size(), QSize(40, 40));
  ClickOffer();
  // Continuing skips the size and space question and requests the run directly.
  EXPECT_EQ(OpenWindow("PreDlcForm"), nullptr);
  EXPECT_TRUE(context_.preDownload.wanted);
  EXPECT_FALSE(Button()->isEnabled());
  // A click in the box beside the disabled button asks for nothing more.
  context_.preDownload.wanted = false;
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(kit::FindControl(Page(), "box_hint"), &release);
  Pump();
  EXPECT_FALSE(context_.preDownload.wanted);
  RunWorker();
  // The run starts although the flag was cleared: the first click had already handed its request
  // to the worker.
  EXPECT_TRUE(PreDownloadRunning());
}

TEST_F(PreDlcOfferTest, ClickInTheBoxCountsAsTheButton) {
  StartOffer();
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  // A left-button release is enough; no press comes before it. The test above sends the same event
  // while the button is disabled and expects nothing.
  QCoreApplication::sendEvent(kit::FindControl(Page(), "box_hint"), &release);
  Pump();
  EXPECT_NE(OpenWindow("PreDlcForm"), nullptr);
}

// Checks the mirrored layout by position: the title ends at the right edge of its row and the
// value stands to its left.
TEST_F(PreDlcOfferTest, ArabicRowsReadValueFirstFromTheRight) {
  StartOffer("ar");
  ClickOffer();
  auto* dialog = OpenWindow<PreDlcForm>("PreDlcForm");
  ASSERT_NE(dialog, nullptr);
  for (const char* row : {"size", "space"}) {
    SCOPED_TRACE(row);
    const std::string prefix = std::string("text_") + row;
    QWidget* title = kit::FindControl(dialog, (prefix + "_title").c_str());
    QWidget* value = kit::FindControl(dialog, (prefix + "_value").c_str());
    QWidget* box = kit::FindControl(dialog, (std::string(row) + "_box").c_str());
    // Both positions are mapped into the row's box, because a widget's own x is relative to its
    // direct parent and the two could not be compared.
    const int titleX = title->mapTo(box, QPoint(0, 0)).x();
    const int valueX = value->mapTo(box, QPoint(0, 0)).x();
    EXPECT_LT(valueX, titleX);
    EXPECT_EQ(titleX + title->width(), box->width());  // right-aligned
  }
}

}  // namespace
}  // namespace kvx::ui::test
