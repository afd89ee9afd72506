// The news tabs of the main window: one label per tab of the configuration
// in "tab_labels", one page per tab in "tab_pages" listing the tab's last
// four entries (content with its tooltip, date). Clicking a label selects
// its tab; clicking an entry opens its link. Rebuilt after a language
// switch and when the remote content is refreshed.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

#include "context/remote_content.h"
#include "ui/main_form.h"

class QStackedWidget;

namespace kvx::ui {

// Entries a news page keeps (the last ones of its tab).
inline constexpr size_t kNewsPerPage = 4;

class NewsTabs : public QObject, public MainFormPart {
 public:
  NewsTabs(QWidget* root, const context::RemoteContent& content);

  void Observe(EngineModel& model) override;
  void Rebuild();
  // Marks label `index` and shows its page; ignored when out of range.
  void Select(int index);
  int current() const { return current_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeLabel(const context::NewsTab& tab, int index);
  QWidget* MakePage(const context::NewsTab& tab);

  const context::RemoteContent& content_;
  QPointer<QWidget> labels_;
  QPointer<QStackedWidget> pages_;
  std::vector<QPointer<QWidget>> labelWidgets_;
  int current_ = -1;
};

}  // namespace kvx::ui
