// The link bar of the main window ("jump_links"): one image button per link
// of the common configuration, in its order, rebuilt after a language
// switch. A click opens the link and reports it as a community click.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "context/remote_content.h"
#include "ui/main_form.h"
#include "ui/ui_reports.h"

namespace kvx::ui {

class LinkBar : public MainFormPart {
 public:
  // Builds the bar below `root` (nothing when it has no "jump_links").
  LinkBar(QWidget* root, const context::RemoteContent& content, UiReports reports);

  void Observe(EngineModel& model) override;
  void Rebuild();
  void Click(const std::string& key) const;

 private:
  QPointer<QWidget> bar_;
  const context::RemoteContent& content_;
  UiReports reports_;
};

}  // namespace kvx::ui
