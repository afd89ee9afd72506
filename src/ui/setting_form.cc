/*
 * Builds the settings window from the skin, keeps the tab highlight in step with the scroll
 * position, and ends with a confirm or a cancel. OpenSettingForm creates the form, Build adds a
 * tab and a page per index, and only then does the form become the one Instance returns. The pages
 * edit working_ in place; Confirm passes it to the controller, while Cancel leaves it unused. Both
 * ways out go through Finish, which hands the result to the caller's callback.
 */
#include "ui/setting_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/setting_pages.h"
#include "update/update_services.h"

namespace kvx::ui {

namespace {

// Cleared by the window's own destructor: a QPointer would still name it
// while its QWidget part is destroyed, and messages sent meanwhile must not
// reach a half-destroyed window.
SettingForm* openForm = nullptr;

// Indexed like the cases of CreatePage: a new order must be made in both places, or tabs will name
// the wrong pages.
const char* const kTabTextIds[SettingForm::kPageCount] = {
    "STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};

SettingPage* CreatePage(SettingForm& form, int index) {
  switch (index) {
    case 0:
      return new GeneralSettingsPage(form, index);
    case 1:
      return new GameResourcesPage(form, index);
    default:
      return new VersionInfoPage(form, index);
  }
}

}  // namespace

SettingForm* SettingForm::Instance() { return openForm; }

SettingForm::~SettingForm() {
  // A newer window may have taken openForm while this one was hidden but not yet deleted, so only
  // its own entry is cleared.
  if (openForm == this) openForm = nullptr;
}

SettingForm::SettingForm(QWidget* owner, SettingWindowServices services,
                         std::function<void(int)> closed)
    : ModalDialog(owner, "SettingForm"),
      services_(std::move(services)),
      closed_(std::move(closed)) {
  // Taken once at construction: later changes to the context's settings do not reach an open
  // window by themselves.
  working_ = services_.update->context.settings;
}

// Needs a skin with both lists and their layouts, since the other methods use pageList_ and the
// tab box without checking again. On false the form is only partly built and the caller must
// delete it.
bool SettingForm::Build(std::string* error) {
  if (!LoadSkin("setting/skin.xml", error)) return false;
  pageList_ = kit::FindControl<QScrollArea>(this, "setting_pages");
  QWidget* tabList = kit::FindControl(this, "setting_btns");
  if (pageList_ == nullptr || pageList_->widget() == nullptr ||
      pageList_->widget()->layout() == nullptr || tabList == nullptr ||
      qobject_cast<QBoxLayout*>(tabList->layout()) == nullptr) {
    *error = "setting/skin.xml lacks the tab or page list";
    return false;
  }
  for (int i = 0; i < kPageCount; ++i) {
    if (!AddTab(i, error)) return false;
  }
  // Connected after the tabs and pages exist, because each scroll change walks through pages_.
  connect(pageList_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { OnScrolled(); });
  adjustSize();
  pageList_->verticalScrollBar()->setValue(0);
  MarkTab(0);
  return true;
}

bool SettingForm::AddTab(int index, std::string* error) {
  auto* label = new QWidget;
  label->setObjectName(QString::number(index));
  if (kit::Kit::Get().LoadLayout("setting/tab_label.xml", label, error) == nullptr) {
    // The label has no parent until it is inserted into the tab box, so a failed load must delete
    // it here.
    delete label;
    return false;
  }
  kit::SetTextId(kit::FindControl(label, "tab_name"), kTabTextIds[index]);
  label->installEventFilter(this);
  label->setCursor(Qt::PointingHandCursor);
  // The cast relies on Build having checked that this layout is a QBoxLayout.
  auto* tabBox = static_cast<QBoxLayout*>(kit::FindControl(this, "setting_btns")->layout());
  // Inserting at the index puts the tabs before whatever the skin already placed in the box.
  tabBox->insertWidget(index, label);
  tabs_.push_back(label);

  SettingPage* page = CreatePage(*this, index);
  // The layout hands the page to the list's widget, so a page whose Initialize fails is deleted
  // with the form.
  pageList_->widget()->layout()->addWidget(page);
  pages_.push_back(page);
  return page->Initialize(error);
}

SettingPage* SettingForm::page(int index) const {
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[index] : nullptr;
}

void SettingForm::MarkTab(int index) {
  highlighted_ = index;
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    // The skin draws the disabled name of the selected tab in white.
    if (QWidget* name = kit::FindControl(tabs_[i], "tab_name")) name->setEnabled(i != index);
  }
}

void SettingForm::SelectTab(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  // Set before scrolling: setValue calls OnScrolled at once, and that reads picked_ to choose the
  // tab.
  picked_ = index;
  // Marked here as well because setValue emits nothing when the list already stands at that
  // position.
  MarkTab(index);
  QScrollBar* bar = pageList_->verticalScrollBar();
  bar->setValue(std::min(pages_[index]->y(), bar->maximum()));
}

// Picks the last page whose top is at or above the scroll offset, except at the very end of the
// list. With page tops 0, 400 and 700 and a maximum of 400, offset 250 gives tab 0. At 400 a
// picked tab 1 or 2 is kept, as its top is not above the offset; with no pick, or with tab 0
// picked, the last tab wins.
int SettingForm::TabAtScrollPosition() const {
  const QScrollBar* bar = pageList_->verticalScrollBar();
  const int offset = bar->value();
  if (bar->maximum() > 0 && offset >= bar->maximum()) {
    // The last pages are too short to reach the top of the list.
    if (picked_ >= 0 && pages_[picked_]->y() >= offset) return picked_;
    return static_cast<int>(pages_.size()) - 1;
  }
  for (int i = static_cast<int>(pages_.size()) - 1; i >= 0; --i) {
    if (pages_[i]->y() <= offset) return i;
  }
  return 0;
}

void SettingForm::OnScrolled() {
  for (SettingPage* page : pages_) page->Scrolled();
  const int tab = TabAtScrollPosition();
  if (tab != highlighted_) MarkTab(tab);
}

void SettingForm::RefreshPages() {
  for (SettingPage* page : pages_) page->Refresh();
}

bool SettingForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
      if (watched == tabs_[i]) {
        SelectTab(i);
        // The press is consumed here, so the label itself does not handle it.
        return true;
      }
    }
  }
  return ModalDialog::eventFilter(watched, event);
}

void SettingForm::OnClicked(const QString& name) {
  if (name == QLatin1String("btn_confirm")) {
    Confirm();
  } else if (name == QLatin1String("btn_cancel") || name == QLatin1String("btn_close")) {
    Cancel();
  }
}

bool SettingForm::SpeedFieldFocused() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && focus->objectName() == QLatin1String("text_speed") &&
         isAncestorOf(focus);
}

// The speed field keeps the window open: Escape and Return there only
// leave the field (which stores its value).
void SettingForm::OnEscape() {
  // Read before the focus is cleared; afterwards the answer would be false and the key would close
  // the window.
  const bool inSpeedField = SpeedFieldFocused();
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  if (!inSpeedField) Cancel();
}

void SettingForm::OnReturn() {
  const bool inSpeedField = SpeedFieldFocused();
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  if (!inSpeedField) Confirm();
}

void SettingForm::Confirm() {
  // A field still being edited stores its value first.
  if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus)) {
    focus->clearFocus();
  }
  // Comes after the focus change, whose editingFinished handler writes the typed speed into
  // working_.
  services_.controller->ApplySettings(working_);
  Finish(kSettingsConfirmed);
}

void SettingForm::Cancel() { Finish(kSettingsCancelled); }

void SettingForm::Finish(int result) {
  std::function<void(int)> closed = std::move(closed_);
  // The callback captures its own copy of the function and the result, so it reads no member of
  // the form when it runs.
  FinishWith(closed ? std::function<void()>([closed, result] { closed(result); }) : nullptr);
}

void SettingWindowRefresher::Observe(EngineModel& model) {
  // The form is looked up on each signal, so one connection serves every settings window opened
  // later; a hidden one is skipped.
  QObject::connect(&model, &EngineModel::stateChanged, &model, [] {
    SettingForm* form = SettingForm::Instance();
    if (form != nullptr && form->isVisible()) form->RefreshPages();
  });
}

SettingForm* OpenSettingForm(QWidget* owner, SettingWindowServices services,
                             std::function<void(int)> closed) {
  // The constructor reads through services.update and the resources page through services.engine,
  // so both are required before a form is made. A form that is closed but not yet deleted does not
  // block a new one.
  if ((openForm != nullptr && openForm->isVisible()) || services.update == nullptr ||
      services.engine == nullptr) {
    return nullptr;
  }
  auto* form = new SettingForm(owner, std::move(services), std::move(closed));
  std::string error;
  if (!form->Build(&error)) {
    delete form;
    return nullptr;
  }
  // Registered only after Build succeeds, so Instance does not return a form that is about to be
  // deleted.
  openForm = form;
  form->ShowModal();
  return form;
}

}  // namespace kvx::ui
