// The transport of telemetry reports: sent at once, or queued per endpoint
// and sent one at a time later. Nothing is retried or stored on disk.
#include "download/http_downloader.h"

namespace kvx::download {

void HttpDownloader::SendReport(const std::string& body, const std::string& url, bool now) {
  if (now) {
    PostReportNow(body, url);
    return;
  }
  pendingReports_[url].push_back(body);
}

void HttpDownloader::SendNextQueuedReport() {
  for (auto& [url, queue] : pendingReports_) {
    if (queue.empty()) continue;
    const std::string body = std::move(queue.front());
    queue.pop_front();
    PostReportNow(body, url);
    return;
  }
}

size_t HttpDownloader::QueuedReportCount() const {
  size_t count = 0;
  for (const auto& [url, queue] : pendingReports_) count += queue.size();
  return count;
}

void HttpDownloader::PostReportNow(const std::string& body, const std::string& url) {
  EnsureCurlInitialized();
  EasyHandle handle(curl_easy_init());
  if (!handle) return;
  CURL* h = handle.get();
  RegisterSyncHandle(h);
  HeaderList headers(curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8"));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  // The attribution endpoint takes its event as a query string.
  const std::string target = url == callbackUrl_ ? url + "?" + body : url;
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  if (url == callbackUrl_) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  tls_.Apply(h);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  reportResponse_.clear();
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reportResponse_);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 6L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 6L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The outcome is not used: a report that fails is dropped.
  curl_easy_perform(h);
  UnregisterSyncHandle(h);
}

}  // namespace kvx::download
