/*
 * Narrows a request in steps: a key becomes a URL through the content's link table, the URL is
 * parsed and checked, and then it goes to the installed opener or, without one, to the desktop.
 * Keyed links end in OpenLink too, so they pass the same check.
 */
#include "ui/open_link.h"

#include <QDesktopServices>
#include <QtGlobal>

namespace kvx::ui {

namespace {

LinkOpener& Opener() {
  static LinkOpener opener;
  return opener;
}

}  // namespace

bool IsBrowserUrl(const QUrl& url) {
  // An address such as "mailto:name" is absolute but has no host, and stops here.
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenLink(const std::string& url) {
  // Strict parsing makes a malformed address invalid, where the tolerant mode would try to repair
  // it.
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!IsBrowserUrl(parsed)) {
    qWarning("launcher: link not opened (only http and https go to the browser): %s", url.c_str());
    return false;
  }
  if (Opener()) {
    Opener()(parsed);
  } else {
    QDesktopServices::openUrl(parsed);
  }
  return true;
}

bool OpenLinkKey(const context::RemoteContent& content, const std::string& key) {
  if (key.empty()) return false;
  const auto found = content.linkUrls.find(key);
  if (found == content.linkUrls.end()) return false;
  return OpenLink(found->second);
}

void SetLinkOpener(LinkOpener opener) { Opener() = std::move(opener); }

}  // namespace kvx::ui
