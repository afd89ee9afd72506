// Where the launcher's links go: the system browser, for http and https
// addresses only. A link from the configuration or from a web page could
// otherwise name a local file, a script or another program's scheme.
// UI thread.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

#include "context/remote_content.h"

namespace kvx::ui {

// True for an absolute http or https address with a host.
bool IsBrowserUrl(const QUrl& url);

// Hands `url` to the system browser when IsBrowserUrl; otherwise refuses it
// and traces the refusal. True when it was handed on.
bool OpenLink(const std::string& url);

// Opens the URL stored under `key` in the link table. A key without a URL
// opens nothing (false).
bool OpenLinkKey(const context::RemoteContent& content, const std::string& key);

// What receives the accepted addresses: the system browser, or in tests a
// recorder. An empty opener restores the browser.
using LinkOpener = std::function<void(const QUrl&)>;
void SetLinkOpener(LinkOpener opener);

}  // namespace kvx::ui
