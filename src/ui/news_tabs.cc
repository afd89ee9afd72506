/*
 * Builds a row of tab labels and a stack of news pages from the remote content, and keeps the two
 * in step by index: label i belongs to page i. The constructor and both model signals lead to
 * Rebuild, which discards the old widgets, creates new ones and selects the first tab. Mouse
 * presses arrive through one event filter, which tells a label from a news entry by the dynamic
 * property set on it when it was made, then selects a tab or opens a link.
 */
#include "ui/news_tabs.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QStackedWidget>

#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/open_link.h"

namespace kvx::ui {

namespace {

constexpr const char kLinkKeyProperty[] = "linkKey";
constexpr const char kTabIndexProperty[] = "tabIndex";

// Returns a parentless widget filled from `layout`; the caller must place it in a layout or give
// it a parent. The result of the load is not passed on, so callers get the host in either case.
QWidget* LoadComponent(const char* layout) {
  auto* host = new QWidget;
  std::string error;
  kit::Kit::Get().LoadLayout(layout, host, &error);
  return host;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// `content` is held by reference and read again on every rebuild and entry click, so it must
// outlive this object.
NewsTabs::NewsTabs(QWidget* root, const context::RemoteContent& content)
    : content_(content),
      labels_(kit::FindControl(root, "tab_labels")),
      pages_(kit::FindControl<QStackedWidget>(root, "tab_pages")) {
  Rebuild();
}

void NewsTabs::Observe(EngineModel& model) {
  connect(&model, &EngineModel::languageChanged, this, [this] { Rebuild(); });
  connect(&model, &EngineModel::remoteContentChanged, this, [this] { Rebuild(); });
}

void NewsTabs::Rebuild() {
  // Without the label row, its layout or the page stack there is nothing to fill, and the content
  // is left unshown.
  if (labels_ == nullptr || labels_->layout() == nullptr || pages_ == nullptr) return;
  // Deleting a widget also takes it out of its layout or stack. That clears the row for the
  // indexes used below, and it is what ends the page loop: widget(0) becomes null once the last
  // page is gone.
  for (const QPointer<QWidget>& label : labelWidgets_) delete label;
  labelWidgets_.clear();
  while (QWidget* page = pages_->widget(0)) delete page;
  current_ = -1;
  auto* row = qobject_cast<QBoxLayout*>(labels_->layout());
  for (size_t i = 0; i < content_.newsTabs.size(); ++i) {
    const context::NewsTab& tab = content_.newsTabs[i];
    QWidget* label = MakeLabel(tab, static_cast<int>(i));
    // Labels go before the layout's trailing stretch, when it has one.
    if (row != nullptr && row->count() > 0 && row->itemAt(row->count() - 1)->spacerItem()) {
      // With two labels and a stretch in the row, the third label goes in at index 2 and the
      // stretch moves on to 3.
      row->insertWidget(static_cast<int>(i), label);
    } else {
      labels_->layout()->addWidget(label);
    }
    // Label and page are added in the same pass, so one index serves both in Select.
    labelWidgets_.push_back(label);
    pages_->addWidget(MakePage(tab));
  }
  labels_->setVisible(!labelWidgets_.empty());
  pages_->setVisible(!labelWidgets_.empty());
  // A rebuild returns to the first tab whatever was selected before; with no tabs current_ stays
  // -1.
  if (!labelWidgets_.empty()) Select(0);
}

QWidget* NewsTabs::MakeLabel(const context::NewsTab& tab, int index) {
  QWidget* label = LoadComponent("main/tab_label.xml");
  label->setProperty(kTabIndexProperty, index);
  label->setCursor(Qt::PointingHandCursor);
  label->installEventFilter(this);
  kit::SetText(kit::FindControl(label, "tab_name"), Q(tab.name));
  return label;
}

QWidget* NewsTabs::MakePage(const context::NewsTab& tab) {
  QWidget* page = LoadComponent("main/tab_page.xml");
  QWidget* content = kit::FindControl(page, "tab_page");
  auto* list = qobject_cast<QBoxLayout*>(content != nullptr ? content->layout() : nullptr);
  // Six entries give first = 2, so entries 2 to 5 are listed; three entries give 0. The comparison
  // comes first because the unsigned subtraction would wrap for a short list.
  const size_t first = tab.entries.size() > kNewsPerPage ? tab.entries.size() - kNewsPerPage : 0;
  // Counts from 0 whatever `first` is, as it serves both as the layout index and as the number in
  // the object name.
  int position = 0;
  for (size_t i = first; i < tab.entries.size(); ++i) {
    const context::NewsEntry& entry = tab.entries[i];
    QWidget* item = LoadComponent("main/news_item.xml");
    item->setObjectName(QStringLiteral("news_item_%1").arg(position));
    item->setProperty(kLinkKeyProperty, Q(entry.linkKey));
    item->setCursor(Qt::PointingHandCursor);
    item->installEventFilter(this);
    if (QWidget* text = kit::FindControl(item, "news_content")) {
      kit::SetText(text, Q(entry.content));
      text->setToolTip(Q(entry.tooltip));
    }
    kit::SetText(kit::FindControl(item, "news_date"), Q(entry.date));
    // Entries stand above the page's closing stretch.
    if (list != nullptr) {
      list->insertWidget(position, item);
    } else {
      // The parent makes the page own the item, so a rebuild deletes both together.
      item->setParent(page);
    }
    ++position;
  }
  return page;
}

void NewsTabs::Select(int index) {
  if (index < 0 || index >= static_cast<int>(labelWidgets_.size()) || pages_ == nullptr) return;
  for (int i = 0; i < static_cast<int>(labelWidgets_.size()); ++i) {
    QWidget* label = labelWidgets_[i];
    if (label == nullptr) continue;
    const bool selected = i == index;
    // The selected tab has its name disabled and its line shown, the others the reverse. The
    // filter sits on the label itself, which stays enabled.
    if (QWidget* name = kit::FindControl(label, "tab_name")) name->setEnabled(!selected);
    if (QWidget* line = kit::FindControl(label, "tab_line")) line->setVisible(selected);
  }
  kit::SelectPage(pages_, index);
  current_ = index;
}

bool NewsTabs::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    // property() gives an invalid value when the name was never set, so this holds for tab labels
    // but not for news entries.
    if (watched->property(kTabIndexProperty).isValid()) {
      Select(watched->property(kTabIndexProperty).toInt());
      return true;
    }
    if (watched->property(kLinkKeyProperty).isValid()) {
      OpenLinkKey(content_, watched->property(kLinkKeyProperty).toString().toStdString());
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kvx::ui
