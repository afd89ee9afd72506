/*
 * Turns box requests into modal dialogs and carries the player's answer back to the requester. The
 * Open functions find an owner window, and ShowBuiltDialog then calls Build to load the skin and
 * fill in the texts before the dialog is shown. Clicks arrive in OnClicked by button name, and an
 * answer goes through FinishWith, which closes the dialog and posts the request's callback to the
 * UI thread.
 */
#include "ui/message_box.h"

#include <QButtonGroup>
#include <QLayout>
#include <QRadioButton>

#include "context/engine_events.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"

namespace kvx::ui {

namespace {

// A null control is skipped, so a layout may leave out any of the named controls.
void ApplyText(QWidget* control, const context::UiText& text) {
  if (control == nullptr) return;
  if (text.UsesLiteral()) {
    kit::SetText(control, QString::fromStdString(text.literal));
  } else {
    kit::SetTextId(control, text.id);
  }
}

}  // namespace

MessageBox::MessageBox(QWidget* owner, context::LauncherContext& context,
                       context::MessageBoxRequest request)
    : ModalDialog(owner, "MsgBox"), context_(context), request_(std::move(request)) {}

bool MessageBox::Build(std::string* error) {
  if (!LoadSkin("msgbox/skin.xml", error)) return false;
  ApplyText(kit::FindControl(this, "title"), request_.title);
  ApplyText(kit::FindControl(this, "content"), request_.content);
  QWidget* detail = kit::FindControl(this, "detail");
  ApplyText(detail, request_.detail);
  if (detail != nullptr) detail->setVisible(!request_.detail.empty());
  QWidget* yes = kit::FindControl(this, "btn_yes");
  QWidget* no = kit::FindControl(this, "btn_no");
  ApplyText(yes, request_.yesButton);
  ApplyText(no, request_.noButton);
  if (yes != nullptr) yes->setVisible(!request_.yesButton.empty());
  if (no != nullptr) no->setVisible(!request_.noButton.empty());
  // Only the look is swapped: the object names stay, so btn_yes still answers 1 and keeps the
  // focus chosen below.
  if ((request_.style & context::kMessageBoxSwapButtons) != 0 && yes != nullptr && no != nullptr) {
    // The confirm button takes the quiet look, so the safe answer stands out.
    kit::SetClass(yes, "btn_no");
    kit::SetClass(no, "btn_yes");
  }
  QWidget* focus = !request_.yesButton.empty() ? yes : no;
  if (focus != nullptr) focus->setFocus();
  return true;
}

void MessageBox::OnClicked(const QString& name) {
  if (name == QLatin1String("btn_yes")) {
    Answer(true);
  } else if (name == QLatin1String("btn_no") || name == QLatin1String("btn_close")) {
    Answer(false);
  }
}

void MessageBox::Answer(bool yes) {
  // Marked closed before the event is published, so a handler of StateChanged already finds the
  // box closed.
  context_.flow.MarkMessageBoxClosed();
  context_.Publish(context::StateChanged{});
  // The callback is moved out and captured by value because the dialog deletes itself on close,
  // possibly before the posted task runs.
  std::function<void(int)> done = std::move(request_.done);
  FinishWith(done ? std::function<void()>([done, yes] { done(yes ? 1 : 0); }) : nullptr);
}

OptionsBox::OptionsBox(QWidget* owner, context::OptionsBoxRequest request)
    : ModalDialog(owner, "OptionsBox"), request_(std::move(request)) {
  // setChecked does not emit idClicked, so the preselected option must be stored here for an OK
  // without any pick to return it.
  selected_ = request_.initialIndex;
}

bool OptionsBox::Build(std::string* error) {
  if (!LoadSkin("optionsbox/skin.xml", error)) return false;
  ApplyText(kit::FindControl(this, "content"), request_.question);
  QWidget* list = kit::FindControl(this, "option_vlist");
  if (list != nullptr && list->layout() != nullptr) {
    auto* group = new QButtonGroup(list);
    for (int i = 0; i < static_cast<int>(request_.options.size()); ++i) {
      auto* radio = new QRadioButton;
      radio->setObjectName(QStringLiteral("option_%1").arg(i));
      radio->setProperty("group", QString::fromStdString(request_.groupName));
      kit::SetClass(radio, "btn_radio");
      ApplyText(radio, request_.options[i]);
      radio->setChecked(i == request_.initialIndex);
      // The button id is the option's index, so picking the third option sets selected_ to 2.
      group->addButton(radio, i);
      list->layout()->addWidget(radio);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { selected_ = id; });
    // The radios did not exist when LoadSkin ran, so the list needs the skin applied again.
    kit::Kit::Get().ApplySkin(list);
  }
  QWidget* ok = kit::FindControl(this, "btn_ok");
  ApplyText(ok, request_.button);
  if (ok != nullptr) ok->setFocus();
  return true;
}

// Goes through a real click so that idClicked updates selected_; an index without a radio changes
// nothing.
void OptionsBox::Select(int index) {
  if (auto* radio = findChild<QRadioButton*>(QStringLiteral("option_%1").arg(index))) {
    radio->click();
  }
}

void OptionsBox::OnClicked(const QString& name) {
  if (name == QLatin1String("btn_ok")) {
    Answer();
  } else if (name == QLatin1String("btn_close")) {
    // Closes without calling done, whereas the window manager's close delivers the current
    // selection.
    FinishWith(nullptr);
  }
}

void OptionsBox::Answer() {
  std::function<void(int)> done = std::move(request_.done);
  const int index = selected_;
  FinishWith(done ? std::function<void()>([done, index] { done(index); }) : nullptr);
}

MessageBox* OpenMessageBox(context::LauncherContext& context, context::MessageBoxRequest request) {
  QWidget* owner = OpenWindowOfHandle(request.owner);
  if (owner == nullptr) owner = DefaultOwner();
  if (owner == nullptr) return nullptr;
  // The box deletes itself on close, so the returned pointer is not the caller's to delete.
  return ShowBuiltDialog(new MessageBox(owner, context, std::move(request)));
}

OptionsBox* OpenOptionsBox(context::OptionsBoxRequest request) {
  QWidget* owner = DefaultOwner();
  if (owner == nullptr) return nullptr;
  return ShowBuiltDialog(new OptionsBox(owner, std::move(request)));
}

}  // namespace kvx::ui
