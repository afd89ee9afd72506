// The settings window over a real main window, offscreen: its pages, the
// working copy that only a confirm applies, the keys, the tab column, the
// buttons that act at once and the folder checks.
#include "ui/setting_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <filesystem>

#include "base/file_util.h"
#include "context/languages.h"
#include "context/window_messages.h"
#include "platform/platform.h"
#include "setting_form_fixture.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/setting_pages.h"

namespace kvx::ui::test {
namespace {

namespace fs = std::filesystem;

// The values that Open shows are written first and mostly differ from the ones CloseWayTest finds
// after a cancel (closeToHide false, autoUpdate true, 4096), so a control that ignored its setting
// would fail here. predlcLimit is left alone, which makes the pre-download group the example of a
// speed without a limit.
TEST_F(SettingFormTest, ThreePagesUnderTheirTabsWithTheSettingsShown) {
  context_.settings.closeToHide = true;
  context_.settings.autoUpdate = false;
  context_.settings.automaticStart = true;
  context_.settings.downloadLimit = true;
  context_.settings.downloadSpeed = 2048;
  context_.settings.predlcSpeed = 512;
  context_.versions.launcher = "1.0.7";
  context_.versions.gameDisplay = "1.4.2";
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(OpenWindow("SettingForm"), form);
  const char* tabTexts[] = {"General Settings", "Game Resources", "Version Info"};
  const char* pageControls[] = {"combo_set_language", "text_game_path", "label_launcher_version"};
  for (int i = 0; i < SettingForm::kPageCount; ++i) {
    QWidget* tab = form->findChild<QWidget*>(QString::number(i), Qt::FindChildrenRecursively);
    ASSERT_NE(tab, nullptr);
    // The name tab_name repeats in every tab, so the search starts from the numbered tab inside
    // setting_btns and not from the form.
    auto* name = kit::FindControl<QLabel>(form->findChild<QWidget*>(QStringLiteral("setting_btns"))
                                              ->findChild<QWidget*>(QString::number(i)),
                                          "tab_name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), tabTexts[i]);
    EXPECT_NE(kit::FindControl(form->page(i), pageControls[i]), nullptr);
  }
  EXPECT_EQ(form->highlightedTab(), 0);
  EXPECT_TRUE(Control<QRadioButton>(form, "option_trayicon")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(form, "option_off")->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(form, "checkbox_start")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(form, "option_limit_speed")->isChecked());
  EXPECT_EQ(Control<QLineEdit>(form, "text_speed")->text(), QStringLiteral("2048"));
  EXPECT_TRUE(Control<QLineEdit>(form, "text_speed")->isEnabled());
  EXPECT_TRUE(Control<QRadioButton>(form, "predlc_option_nolimit_speed")->isChecked());
  EXPECT_EQ(Control<QLineEdit>(form, "predlc_text_speed")->text(), QStringLiteral("512"));
  // Without a limit the field is only disabled; it still shows the stored 512.
  EXPECT_FALSE(Control<QLineEdit>(form, "predlc_text_speed")->isEnabled());
  EXPECT_EQ(Control<QLabel>(form, "text_game_path")->text().toStdString(),
            context_.settings.gamePath);
  EXPECT_EQ(Control<QLabel>(form, "label_launcher_version")->text(),
            QStringLiteral("Current version: 1.0.7"));
  EXPECT_EQ(Control<QLabel>(form, "label_game_version")->text(),
            QStringLiteral("Current version: 1.4.2"));
  // The owner stays blocked while the window is open; a second one does not open.
  EXPECT_EQ(Open(), nullptr);
}

// The language the window opens in and the row the list must then select. For "de" the language
// index is 15, which stands at row 2 of the expected order. "ja" is not offered, so its case
// expects row 0.
struct LanguageCase {
  const char* current;
  int selectedRow;
};

class LanguageListTest : public SettingFormTest,
                         public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageListTest, OfferedLanguagesInOrderWithTheCurrentOneSelected) {
  // Open passes the code to the kit and to languageCode only, so the index that languageType holds
  // has to be set here as well.
  context_.settings.languageType = context::LanguageIndexOfCode(GetParam().current);
  SettingForm* form = Open(GetParam().current);
  ASSERT_NE(form, nullptr);
  auto* combo = Control<QComboBox>(form, "combo_set_language");
  ASSERT_NE(combo, nullptr);
  // Every language but Japanese, which this edition starts in Vietnamese.
  const int order[] = {0, 6, 15, 14, 12, 9, 8, 1, 4, 3, 7, 10, 11, 17, 5, 13, 16};
  // A fatal check, because the loop below reads 17 rows and 17 entries of order. Of the indexes 0
  // to 17 only 2 is absent from order.
  ASSERT_EQ(combo->count(), 17);
  EXPECT_EQ(combo->findData(context::LanguageIndexOfCode("ja")), -1);
  for (int row = 0; row < 17; ++row) {
    // A row's data is the language index, not the row number, so code that selects a language has
    // to go through findData.
    EXPECT_EQ(combo->itemData(row).toInt(), order[row]) << row;
    const char* nameId = context::Languages()[order[row]].nameId;
    EXPECT_EQ(combo->itemText(row).toStdString(), kit::Kit::Get().Text(nameId)) << row;
    EXPECT_FALSE(combo->itemText(row).isEmpty()) << row;
  }
  EXPECT_EQ(combo->currentIndex(), GetParam().selectedRow);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageListTest,
                         ::testing::Values(LanguageCase{"en", 0}, LanguageCase{"de", 2},
                                           LanguageCase{"ja", 0}, LanguageCase{"th", 12},
                                           LanguageCase{"pl", 16}));

// How the window is closed, and whether the changes made before count.
struct CloseCase {
  const char* name;
  // Gets both the fixture and the form: the key and main window cases act through fixture helpers,
  // the others on the form itself.
  std::function<void(SettingFormTest*, SettingForm*)> close;
  bool applied;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct. It must stay in the namespace of CloseCase.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseWayTest : public SettingFormTest, public ::testing::WithParamInterface<CloseCase> {};

// Makes the same set of changes for each way of closing, then checks the context, the settings
// file, the autostart entry and the language switch against the one applied flag. Each click moves
// a setting away from its starting value, so a lost change and a wrongly applied one both show.
TEST_P(CloseWayTest, OnlyAConfirmAppliesTheChanges) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  // Read after Open, so that whatever opening the window may write does not count as a change made
  // by closing it.
  const std::string savedBefore = SavedSettings();
  Control<QRadioButton>(form, "option_trayicon")->click();
  Control<QRadioButton>(form, "option_off")->click();
  Control<QCheckBox>(form, "checkbox_start")->click();
  Control<QRadioButton>(form, "option_limit_speed")->click();
  // The limit is switched on first because a disabled field takes no focus. TypeSpeed also leaves
  // the field, which is what puts the 300 into the working copy.
  TypeSpeed(Control<QLineEdit>(form, "text_speed"), QStringLiteral("300"));
  auto* combo = Control<QComboBox>(form, "combo_set_language");
  combo->setCurrentIndex(combo->findData(15));  // German
  GetParam().close(this, form);
  Pump();

  EXPECT_EQ(OpenWindow("SettingForm"), nullptr);
  // Exactly one result is expected for each close. From here on the checks read only the fixture's
  // own state, not the form, which has been closed.
  ASSERT_EQ(results.size(), 1u);
  const bool applied = GetParam().applied;
  EXPECT_EQ(results[0], applied ? kSettingsConfirmed : kSettingsCancelled);
  EXPECT_EQ(context_.settings.closeToHide, applied);
  // Automatic update starts switched on, so its expected value runs opposite to the others: a
  // confirm turns it off and a cancel leaves it on.
  EXPECT_EQ(context_.settings.autoUpdate, !applied);
  EXPECT_EQ(context_.settings.automaticStart, applied);
  EXPECT_EQ(context_.settings.downloadLimit, applied);
  EXPECT_EQ(context_.settings.downloadSpeed, applied ? 300 : 4096);
  EXPECT_EQ(context_.settings.languageType, applied ? 15 : 0);
  EXPECT_EQ(context_.settings.languageCode, applied ? "de" : "en");
  EXPECT_EQ(fs::exists(AutostartPath()), applied);
  if (applied) {
    EXPECT_NE(SavedSettings().find("\"downloadSpeed\" : 300"), std::string::npos)
        << SavedSettings();
  } else {
    EXPECT_EQ(SavedSettings(), savedBefore);
  }
  // The language switches once the main window is on top again.
  EXPECT_EQ(switched, applied ? std::vector<std::string>{"de"} : std::vector<std::string>{});
}

// The last argument turns each case name into the test's suffix, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, CloseWayTest,
    ::testing::Values(
        CloseCase{"confirm", [](SettingFormTest*, SettingForm* f) { f->Click("btn_confirm"); },
                  true},
        CloseCase{
            "return",
            [](SettingFormTest* fixture, SettingForm* f) { fixture->PressKey(f, Qt::Key_Return); },
            true},
        CloseCase{"cancel", [](SettingFormTest*, SettingForm* f) { f->Click("btn_cancel"); },
                  false},
        CloseCase{"close_button", [](SettingFormTest*, SettingForm* f) { f->Click("btn_close"); },
                  false},
        CloseCase{
            "escape",
            [](SettingFormTest* fixture, SettingForm* f) { fixture->PressKey(f, Qt::Key_Escape); },
            false},
        CloseCase{"window_manager", [](SettingFormTest*, SettingForm* f) { f->close(); }, false},
        CloseCase{"main_window_hides",
                  [](SettingFormTest* fixture, SettingForm*) {
                    // Sent to the main window, not to the settings window: hiding the owner has to
                    // end the open dialog as a cancel.
                    fixture->MainWindowMessage(LM_HIDE_WINDOW);
                  },
                  false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Goes through the window twice, once to tick the box and once to untick it. The second Open keeps
// the same main window and context, so it starts from the settings the first confirm applied.
TEST_F(SettingFormTest, AutostartEntryIsWrittenAndRemovedOnConfirm) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  Control<QCheckBox>(form, "checkbox_start")->click();
  form->Click("btn_confirm");
  Pump();
  ASSERT_TRUE(fs::exists(AutostartPath()));
  // The entry is read back through the platform layer, which checks the command it holds and not
  // just that the file exists.
  EXPECT_EQ(platform::ReadAutoStartEntry(context::kAutoStartName), platform::ExecutablePath());

  form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Control<QCheckBox>(form, "checkbox_start")->isChecked());
  Control<QCheckBox>(form, "checkbox_start")->click();
  form->Click("btn_confirm");
  Pump();
  EXPECT_FALSE(fs::exists(AutostartPath()));
  EXPECT_FALSE(context_.settings.automaticStart);
}

// One typed text and its way through a speed field. The upper bound of 10240 acts while typing,
// the lower bound of 100 only on leaving. For example "5" stays "5" while typed, so that 500 can
// still be entered, and becomes 100 once focus goes.
struct SpeedCase {
  const char* typed;
  const char* whileTyping;
  const char* afterLeaving;
  int32_t stored;
};

class SpeedFieldTest : public SettingFormTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedFieldTest, TypedSpeedIsCappedAndLeavingTheFieldStoresItInRange) {
  // Both limits have to be on, as a field without its limit is disabled and could not take the
  // focus whose loss stores the value.
  context_.settings.downloadLimit = true;
  context_.settings.predlcLimit = true;
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  // Pairs each field's control name with a function that returns the address of its setting, so
  // the same steps run on both speeds. The lambdas capture nothing and therefore convert to plain
  // function pointers.
  const std::pair<const char*, int32_t* (*)(context::LocalSettings&)> fields[] = {
      {"text_speed", [](context::LocalSettings& s) { return &s.downloadSpeed; }},
      {"predlc_text_speed", [](context::LocalSettings& s) { return &s.predlcSpeed; }},
  };
  for (const auto& [name, stored] : fields) {
    auto* edit = Control<QLineEdit>(form, name);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText(QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(edit->text(), QString::fromLatin1(GetParam().whileTyping)) << name;
    EXPECT_EQ(*stored(form->workingCopy()), 4096) << name << ": nothing stored while typing";
    // Losing focus is the step that corrects the text and writes the number to the working copy.
    edit->clearFocus();
    Pump();
    EXPECT_EQ(edit->text(), QString::fromLatin1(GetParam().afterLeaving)) << name;
    EXPECT_EQ(*stored(form->workingCopy()), GetParam().stored) << name;
  }
  // The window was never confirmed, so the real settings still hold the starting speed although
  // the working copy has changed.
  EXPECT_EQ(context_.settings.downloadSpeed, 4096);
}

// The empty text and "007" both end below the lower bound and become 100, the latter after losing
// its leading zeros. The fourteen-digit text does not fit in 32 bits and must still be capped at
// 10240 rather than wrap.
INSTANTIATE_TEST_SUITE_P(Texts, SpeedFieldTest,
                         ::testing::Values(SpeedCase{"99999", "10240", "10240", 10240},
                                           SpeedCase{"5", "5", "100", 100},
                                           SpeedCase{"", "", "100", 100},
                                           SpeedCase{"007", "7", "100", 100},
                                           SpeedCase{"2048", "2048", "2048", 2048},
                                           SpeedCase{"99999999999999", "10240", "10240", 10240}));

// Return in the download speed field only finishes the edit: it corrects the text, stores it and
// drops the focus. Escape there does not cancel either. This differs from the same keys sent to
// the window, which CloseWayTest shows closing it.
TEST_F(SettingFormTest, KeysInTheSpeedFieldKeepTheWindowOpen) {
  context_.settings.downloadLimit = true;
  context_.settings.predlcLimit = true;
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  auto* edit = Control<QLineEdit>(form, "text_speed");
  edit->setFocus();
  edit->setText(QStringLiteral("5"));
  PressKey(edit, Qt::Key_Return);
  EXPECT_EQ(OpenWindow("SettingForm"), form);
  EXPECT_EQ(edit->text(), QStringLiteral("100"));
  EXPECT_EQ(form->workingCopy().downloadSpeed, 100);
  EXPECT_FALSE(edit->hasFocus());
  // PressKey focuses the field again first, so Escape arrives there and not at the window.
  PressKey(edit, Qt::Key_Escape);
  EXPECT_EQ(OpenWindow("SettingForm"), form);
  EXPECT_TRUE(results.empty());

  // The pre-download field is an ordinary control: Return confirms with its value.
  auto* predlc = Control<QLineEdit>(form, "predlc_text_speed");
  predlc->setFocus();
  predlc->setText(QStringLiteral("700"));
  // Nothing moves the focus away beforehand, so the confirm itself has to include the 700 still
  // being edited.
  PressKey(predlc, Qt::Key_Return);
  EXPECT_EQ(OpenWindow("SettingForm"), nullptr);
  ASSERT_EQ(results, std::vector<int>{kSettingsConfirmed});
  // The 100 comes from the earlier Return in the other field, which had reached only the working
  // copy until this confirm.
  EXPECT_EQ(context_.settings.downloadSpeed, 100);
  EXPECT_EQ(context_.settings.predlcSpeed, 700);
}

// Switching the limit off and on again must change only downloadLimit and the enabled state of the
// field; the 777 has to survive in the text and in the working copy.
TEST_F(SettingFormTest, NoLimitKeepsTheTypedSpeedForLater) {
  context_.settings.downloadLimit = true;
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  auto* edit = Control<QLineEdit>(form, "text_speed");
  TypeSpeed(edit, QStringLiteral("777"));
  Control<QRadioButton>(form, "option_nolimit_speed")->click();
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(form->workingCopy().downloadLimit);
  Control<QRadioButton>(form, "option_limit_speed")->click();
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_EQ(edit->text(), QStringLiteral("777"));
  EXPECT_EQ(form->workingCopy().downloadSpeed, 777);
  EXPECT_TRUE(form->workingCopy().downloadLimit);
}

TEST_F(SettingFormTest, TabsScrollThePagesAndFollowTheScrolling) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  QScrollBar* bar = form->pageList()->verticalScrollBar();
  // With no scroll range every position below would be 0 and the comparisons would prove nothing,
  // so the test stops here.
  ASSERT_GT(bar->maximum(), 0) << "the pages are taller than the list";
  QWidget* tabs = form->findChild<QWidget*>(QStringLiteral("setting_btns"));
  // Tab 0 is highlighted on opening, so starting from the last tab makes each press a real change.
  for (int i : {2, 1, 0}) {
    QWidget* tab = tabs->findChild<QWidget*>(QString::number(i));
    // The press alone selects the tab; no release is sent.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), tab->mapToGlobal(QPointF(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab, &press);
    Pump();
    EXPECT_EQ(form->highlightedTab(), i);
    // A page is scrolled to its top where possible. If the pages from there on are shorter than
    // the view, the bar stops at its maximum instead.
    EXPECT_EQ(bar->value(), std::min(form->page(i)->y(), bar->maximum())) << i;
    for (int j = 0; j < SettingForm::kPageCount; ++j) {
      // The highlighted tab is the one whose name label is disabled, so exactly one label may be
      // disabled after each press.
      EXPECT_EQ(
          kit::FindControl(tabs->findChild<QWidget*>(QString::number(j)), "tab_name")->isEnabled(),
          j != i)
          << i << " " << j;
    }
  }
  // Scrolling by hand moves the highlight to the page at the top.
  bar->setValue(form->page(1)->y() + 1);
  EXPECT_EQ(form->highlightedTab(), 1);
  bar->setValue(form->page(1)->y() - 1);
  EXPECT_EQ(form->highlightedTab(), 0);
  // At the bottom the last tab has to be highlighted, even if its page is too short to reach the
  // top of the view.
  bar->setValue(bar->maximum());
  EXPECT_EQ(form->highlightedTab(), 2);
}

class GameFolderTest : public SettingFormTest {
 protected:
  // Returns the full path of a folder made under the test environment. The readme makes the folder
  // exist even without the game, and the executable's name comes from the platform layer so that
  // it matches what the system uses.
  std::string GameFolder(const std::string& name, bool withGame) {
    env_.Write(name + "/readme.txt", "x");
    if (withGame) env_.Write(name + "/" + platform::ExecutableName("KORV"), "game");
    return env_.Join(name);
  }
};

// The game folder is the exception to the working copy: it goes into the context and the settings
// file as soon as it is picked, so a later cancel does not take it back.
TEST_F(GameFolderTest, FolderHoldingTheGameIsTakenAtOnce) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  const std::string folder = GameFolder("other place", true);
  env_.Write("other place/version_map.txt", "version\t1_0_3\t\t0\n");
  Control<QPushButton>(form, "btn_find_game")->click();
  Pump();
  auto* picker = form->findChild<QFileDialog*>(QStringLiteral("FolderDialog"));
  ASSERT_NE(picker, nullptr);
  // Emitting the signal plays the part of the player choosing a folder, without working the
  // dialog's own controls.
  emit picker->fileSelected(QString::fromStdString(folder));
  Pump();
  EXPECT_EQ(Control<QLabel>(form, "text_game_path")->text().toStdString(), folder);
  EXPECT_EQ(context_.settings.gamePath, folder);
  EXPECT_NE(SavedSettings().find("other place"), std::string::npos);
  // Only the press of the button is reported; taking the folder adds no report.
  EXPECT_EQ(reports, std::vector<std::string>{"ui setting_button game_path"});
  EXPECT_EQ(OpenWindow("MsgBox"), nullptr);
  // Taken even when the window is then cancelled.
  form->Click("btn_cancel");
  Pump();
  EXPECT_EQ(context_.settings.gamePath, folder);
}

// The name serves as the test suffix and also picks the path: "missing" swaps the created folder
// for one that does not exist, so renaming it changes what is tested.
struct RefusedFolderCase {
  const char* name;
  bool withGame;
  const char* textId;
};

class RefusedFolderTest : public GameFolderTest,
                          public ::testing::WithParamInterface<RefusedFolderCase> {};

TEST_P(RefusedFolderTest, RefusedFolderIsExplainedAndChangesNothing) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  const std::string before = context_.settings.gamePath;
  const std::string savedBefore = SavedSettings();
  std::string folder = GameFolder("picked", GetParam().withGame);
  if (std::string(GetParam().name) == "missing") folder = env_.Join("no such folder");
  // Page 1 is the game resources page, which the cast relies on. Calling it directly skips the
  // button and the picker, which is why no report is expected at the end.
  auto* page = static_cast<GameResourcesPage*>(form->page(1));
  EXPECT_FALSE(page->ChooseGameFolder(folder));
  Pump();
  QWidget* box = OpenWindow("MsgBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parentWidget(), form) << "the box belongs to the settings window";
  // Text ids are compared instead of the shown words, so the check does not depend on the
  // translation.
  EXPECT_EQ(kit::TextIdOf(kit::FindControl(box, "content")), GetParam().textId);
  EXPECT_EQ(kit::TextIdOf(kit::FindControl(box, "btn_yes")), "STRING_CONFIRM");
  EXPECT_EQ(Control<QLabel>(form, "text_game_path")->text().toStdString(), before);
  EXPECT_EQ(context_.settings.gamePath, before);
  EXPECT_EQ(form->workingCopy().gamePath, before);
  EXPECT_EQ(SavedSettings(), savedBefore);
  EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedFolderTest,
    ::testing::Values(RefusedFolderCase{"no_game", false, "STRING_ERROR_INVALID_GAME_PATH"},
                      RefusedFolderCase{"missing", false, "STRING_ERROR_INVALID_GAME_PATH"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace kvx::ui::test
