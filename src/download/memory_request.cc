// Small synchronous requests: JSON documents into memory, and probes for the
// existence of a remote file.
#include <json/value.h>

#include <algorithm>
#include <exception>

#include "base/json_util.h"
#include "download/download_task.h"
#include "download/http_downloader.h"
#include "download/url_join.h"

namespace kvx::download {

namespace {

// A document larger than this is refused: the size comes from the network
// and must not decide how much memory the launcher takes.
constexpr size_t kMaxDocumentBytes = 256u << 20;

struct DocumentSink {
  std::string* text;
};

size_t AppendDocument(char* data, size_t size, size_t count, void* pointer) {
  const size_t bytes = size * count;
  std::string* text = static_cast<DocumentSink*>(pointer)->text;
  if (text->size() + bytes > kMaxDocumentBytes) return 0;
  try {
    text->append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

// Ends a blocking request early once the engine stops.
int AbortWhenStopped(void* running, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(running)->load() ? 0 : 1;
}

}  // namespace

void HttpDownloader::RegisterSyncHandle(CURL* handle) {
  std::lock_guard<std::mutex> lock(syncHandlesMutex_);
  syncHandles_.push_back(handle);
}

void HttpDownloader::UnregisterSyncHandle(CURL* handle) {
  std::lock_guard<std::mutex> lock(syncHandlesMutex_);
  std::erase(syncHandles_, handle);
}

HttpDownloader::SyncResult HttpDownloader::PerformSync(const std::string& url,
                                                       const std::string& body,
                                                       std::string* document, bool probe) {
  SyncResult outcome;
  EnsureCurlInitialized();
  EasyHandle handle(curl_easy_init());
  if (!handle) {
    outcome.result = CURLE_OUT_OF_MEMORY;
    return outcome;
  }
  CURL* h = handle.get();
  RegisterSyncHandle(h);
  DocumentSink sink{document};
  try {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    tls_.Apply(h);
    if (probe) {
      // The single byte a probe returns is not used.
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody);
      curl_easy_setopt(h, CURLOPT_RANGE, "0-0");
    } else {
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendDocument);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    }
    curl_easy_setopt(h, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 20L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopped);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &running_);
    if (!body.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    outcome.result = curl_easy_perform(h);
    outcome.status = ResponseCode(h);
  } catch (const std::exception& e) {
    outcome.result = CURLE_FAILED_INIT;
    outcome.error = e.what();
  }
  UnregisterSyncHandle(h);
  return outcome;
}

bool HttpDownloader::DownloadMemory(const std::string& urlPath, const std::string& body,
                                    MemoryDoneCallback done, int user) {
  if (activeHosts_.empty()) {
    if (done && running_.load()) {
      done(user, -1, urlPath, nullptr, 0, "DownloadMemory URL is empty");
    }
    return false;
  }
  const std::vector<std::string> hosts = activeHosts_;
  std::string document;
  std::string url;
  std::string message;
  int code = -2;
  size_t hostIndex = 0;
  int attempt = 0;
  do {
    url = JoinUrl(hosts[hostIndex], urlPath);
    document.clear();
    const SyncResult outcome = PerformSync(url, body, &document, false);
    Json::Value parsed;
    if (outcome.error.empty() && outcome.result == CURLE_OK && outcome.status == 200 &&
        !document.empty() && base::ParseJson(document, &parsed)) {
      code = 0;
      message.clear();
      break;
    }
    code = -2;
    if (!outcome.error.empty()) {
      message = outcome.error;
    } else if (outcome.result != CURLE_OK) {
      message = curl_easy_strerror(outcome.result);
    } else {
      message = std::to_string(outcome.status);
    }
    if (++attempt >= retriesPerHost_) {
      attempt = 0;
      ++hostIndex;
    }
  } while (hostIndex < hosts.size() && running_.load());
  if (done && running_.load()) done(user, code, url, document.c_str(), document.size(), message);
  return true;
}

bool HttpDownloader::ProbeFile(const std::string& urlPath, const std::string& body,
                               ProbeDoneCallback done, int user) {
  if (activeHosts_.empty()) return false;
  const std::vector<std::string> hosts = activeHosts_;
  std::string url;
  std::string message;
  int code = -2;
  bool exists = false;
  size_t hostIndex = 0;
  int attempt = 0;
  do {
    url = JoinUrl(hosts[hostIndex], EncodeUrlPath(urlPath));
    const SyncResult outcome = PerformSync(url, body, nullptr, true);
    if (outcome.error.empty() && outcome.result == CURLE_OK &&
        (outcome.status == 200 || outcome.status == 206)) {
      exists = true;
      code = 0;
      message.clear();
      break;
    }
    if (outcome.error.empty() &&
        (outcome.status == 404 || outcome.result == CURLE_REMOTE_FILE_NOT_FOUND)) {
      exists = false;
      code = 0;
      message.clear();
      break;
    }
    code = -2;
    message = outcome.error.empty() ? curl_easy_strerror(outcome.result) : outcome.error;
    if (++attempt >= retriesPerHost_) {
      attempt = 0;
      ++hostIndex;
    }
  } while (hostIndex < hosts.size() && running_.load());
  if (done && running_.load()) done(user, code, url, exists, message);
  return true;
}

}  // namespace kvx::download
