/*
 * Fills a container of the main window with image buttons made from the configured links. The
 * constructor and each language change run Rebuild, which drops the old buttons and creates new
 * ones; a click passes the button's link key to Click, which opens the link and then reports it.
 */
#include "ui/link_bar.h"

#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>

#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/open_link.h"

namespace kvx::ui {

namespace {

constexpr const char kLinkKeyProperty[] = "linkKey";

// The configuration names images relative to the main window's folder
// ("../menu/x.png"); the package serves them as "skin:menu/x.png".
QString PackageImage(const std::string& relative) {
  // "../menu/x.png" becomes "main/../menu/x.png", which cleans to "menu/x.png".
  return QDir::cleanPath(QString::fromStdString("main/" + relative));
}

}  // namespace

LinkBar::LinkBar(QWidget* root, const context::RemoteContent& content, UiReports reports)
    : bar_(kit::FindControl(root, "jump_links")), content_(content), reports_(std::move(reports)) {
  Rebuild();
}

void LinkBar::Observe(EngineModel& model) {
  QObject::connect(&model, &EngineModel::languageChanged, &model, [this] { Rebuild(); });
}

void LinkBar::Rebuild() {
  if (bar_ == nullptr || bar_->layout() == nullptr) return;
  // Direct children only: deleting a child also deletes its own children, which a recursive list
  // would still point to.
  for (QWidget* old : bar_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    delete old;
  }
  int index = 0;
  for (const context::LinkButton& link : content_.linkButtons) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("link_%1").arg(index++));
    button->setProperty(kLinkKeyProperty, QString::fromStdString(link.linkKey));
    button->setCursor(Qt::PointingHandCursor);
    const QString normal = PackageImage(link.normalImage);
    const QString hot = PackageImage(link.hoverImage);
    const QPixmap pixmap(QStringLiteral("skin:") + normal);
    // The button takes its image's logical size, or 40 by 40 when the image cannot be loaded.
    button->setFixedSize(pixmap.isNull() ? QSize(40, 40) : pixmap.deviceIndependentSize().toSize());
    button->setStyleSheet(QStringLiteral("#%1 { border: none; border-image: url(skin:%2); } "
                                         "#%1:hover { border-image: url(skin:%3); }")
                              .arg(button->objectName(), normal, hot));
    if (!link.tooltip.empty()) kit::SetToolTipId(button, link.tooltip);
    // The handler keeps its own copy of the key, so it does not refer into the link list.
    const std::string key = link.linkKey;
    QObject::connect(button, &QPushButton::clicked, button, [this, key] { Click(key); });
    bar_->layout()->addWidget(button);
  }
}

void LinkBar::Click(const std::string& key) const {
  OpenLinkKey(content_, key);
  telemetry::ReportCommunityLink(reports_, key);
}

}  // namespace kvx::ui
