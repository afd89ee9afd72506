// The general settings page: every control edits the window's working copy.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "context/languages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/setting_form.h"
#include "ui/setting_pages.h"
#include "ui/speed_input.h"

namespace kvx::ui {

namespace {

// The order of the language list, by language index. Japanese (2) is not
// offered: this edition starts with index 2 in Vietnamese, so the choice
// would not last beyond the next start.
constexpr int kLanguageOrder[] = {0, 6, 15, 14, 12, 9, 8, 1, 4, 3, 7, 10, 11, 17, 5, 13, 16};

// Two radio buttons of one choice: checking one unchecks the other.
void GroupRadios(QWidget* owner, QRadioButton* a, QRadioButton* b) {
  // The group is a child of the owner and is deleted with it.
  auto* group = new QButtonGroup(owner);
  group->setExclusive(true);
  group->addButton(a);
  group->addButton(b);
}

}  // namespace

// Sets each control from the working copy, then connects it to write back there. The switch and
// speed handlers keep raw pointers to fields of the working copy, so the copy must stay in place
// for as long as the controls can emit.
void GeneralSettingsPage::Bind() {
  context::LocalSettings& working = form_.workingCopy();
  if (QWidget* box = kit::FindControl(this, "vbox_set_language")) box->setVisible(true);
  BindLanguages();
  kit::SetToolTipId(kit::FindControl(this, "speed_tip"), "STRING_DOWNLOAD_LIMIT_TIP");
  kit::SetToolTipId(kit::FindControl(this, "predlc_speed_tip"), "STRING_PREDLC_LIMIT_TIP");
  if (auto* start = kit::FindControl<QCheckBox>(this, "checkbox_start")) {
    start->setChecked(working.automaticStart);
    connect(start, &QCheckBox::toggled, this,
            [this](bool on) { form_.workingCopy().automaticStart = on; });
  }
  // Picking option_exit unchecks option_trayicon, whose toggled(false) then stores false in
  // closeToHide.
  BindSwitch("option_trayicon", "option_exit", &working.closeToHide);
  BindSwitch("option_on", "option_off", &working.autoUpdate);
  BindSpeedGroup("option_nolimit_speed", "option_limit_speed", "text_speed", &working.downloadLimit,
                 &working.downloadSpeed);
  BindSpeedGroup("predlc_option_nolimit_speed", "predlc_option_limit_speed", "predlc_text_speed",
                 &working.predlcLimit, &working.predlcSpeed);
}

// Each row carries its language index as item data, because rows follow kLanguageOrder: row 1 is
// language 6, and picking row 2 stores 15.
void GeneralSettingsPage::BindLanguages() {
  auto* combo = kit::FindControl<QComboBox>(this, "combo_set_language");
  if (combo == nullptr) return;
  const auto languages = context::Languages();
  for (int index : kLanguageOrder) {
    // An index beyond the language table is left out, so later rows move up; the item data keeps
    // the mapping right.
    if (index >= static_cast<int>(languages.size())) continue;
    combo->addItem(QString::fromStdString(kit::Kit::Get().Text(languages[index].nameId)), index);
  }
  const int current = combo->findData(form_.workingCopy().languageType);
  // A language that is not listed, such as 2, shows the first row. The handler is connected
  // afterwards, so merely opening the page does not change the stored language.
  combo->setCurrentIndex(current < 0 ? 0 : current);
  connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int row) {
    // Row -1 means nothing is selected and has no language to store.
    if (row >= 0) form_.workingCopy().languageType = combo->itemData(row).toInt();
  });
}

void GeneralSettingsPage::BindSwitch(const char* onName, const char* offName, bool* value) {
  auto* on = kit::FindControl<QRadioButton>(this, onName);
  auto* off = kit::FindControl<QRadioButton>(this, offName);
  // A skin without either button leaves the setting untouched.
  if (on == nullptr || off == nullptr) return;
  GroupRadios(this, on, off);
  (*value ? on : off)->setChecked(true);
  // Listening to one button is enough: the group is exclusive, so choosing the other one unchecks
  // this one and emits toggled(false).
  connect(on, &QRadioButton::toggled, this, [value](bool checked) { *value = checked; });
}

// Ties a limit choice and its speed field to two settings. The limit is stored on each toggle, but
// the speed only when editing finishes, so half-typed numbers never reach the working copy.
void GeneralSettingsPage::BindSpeedGroup(const char* nolimitName, const char* limitName,
                                         const char* editName, bool* limit, int32_t* speed) {
  auto* nolimit = kit::FindControl<QRadioButton>(this, nolimitName);
  auto* limited = kit::FindControl<QRadioButton>(this, limitName);
  auto* edit = kit::FindControl<QLineEdit>(this, editName);
  if (nolimit == nullptr || limited == nullptr || edit == nullptr) return;
  GroupRadios(this, nolimit, limited);
  (*limit ? limited : nolimit)->setChecked(true);
  // The pattern also accepts an empty field, so the player can clear it before typing a new
  // number.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setText(QString::number(*speed));
  edit->setEnabled(*limit);
  // The typed speed stays while the limit is off and returns with it.
  connect(limited, &QRadioButton::toggled, this, [limit, edit](bool checked) {
    *limit = checked;
    edit->setEnabled(checked);
  });
  connect(edit, &QLineEdit::textChanged, this, [edit](const QString& text) {
    const std::optional<int32_t> capped = CapTypedSpeed(text.toStdString());
    // No value means there is nothing to correct, and the text stays as typed.
    if (!capped) return;
    const QString shown = QString::number(*capped);
    // setText emits textChanged again; the comparison ends the repetition once the text equals the
    // capped number.
    if (shown != text) edit->setText(shown);
  });
  // Emitted on Return or when the field loses focus, which is why the window clears the focus
  // before it applies the settings.
  connect(edit, &QLineEdit::editingFinished, this, [edit, speed] {
    *speed = CommittedSpeed(edit->text().toStdString());
    const QString shown = QString::number(*speed);
    // Shows the number that was stored when it differs from what was typed.
    if (edit->text() != shown) edit->setText(shown);
  });
}

void GeneralSettingsPage::Scrolled() {
  // An open language list would float away from its field.
  if (auto* combo = kit::FindControl<QComboBox>(this, "combo_set_language")) combo->hidePopup();
}

}  // namespace kvx::ui
