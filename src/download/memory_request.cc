// Requests over the host list: JSON documents into memory, and probes for
// the existence of a remote file. Each attempt is one request on the
// engine's multi handle; the outcome of the last one reaches the client.
#include <json/value.h>

#include "base/json_util.h"
#include "download/http_downloader.h"
#include "download/url_join.h"

namespace kvx::download {

namespace {

// What one attempt's response means for the request.
enum class AttemptVerdict {
  kSuccess,   // the document, or the probed file exists
  kNotFound,  // probes: the file does not exist; no further attempt
  kFailed,    // try again, on this or the next base URL
};

AttemptVerdict JudgeDocument(const HttpResponse& response) {
  Json::Value parsed;
  if (response.result == CURLE_OK && response.status == 200 && !response.body.empty() &&
      base::ParseJson(response.body, &parsed)) {
    return AttemptVerdict::kSuccess;
  }
  return AttemptVerdict::kFailed;
}

AttemptVerdict JudgeProbe(const HttpResponse& response) {
  if (response.result == CURLE_OK && (response.status == 200 || response.status == 206)) {
    return AttemptVerdict::kSuccess;
  }
  if (response.status == 404 || response.result == CURLE_REMOTE_FILE_NOT_FOUND) {
    return AttemptVerdict::kNotFound;
  }
  return AttemptVerdict::kFailed;
}

// The message of a failed attempt: libcurl's text, or for a document that
// arrived but was refused, its HTTP status.
std::string FailureMessage(RequestKind kind, const HttpResponse& response) {
  if (kind == RequestKind::kDocument && response.result == CURLE_OK) {
    return std::to_string(response.status);
  }
  return curl_easy_strerror(response.result);
}

}  // namespace

// One DownloadMemory or ProbeFile call: its own copy of the host list (the
// states change the engine's list between requests) and where it is in it.
struct HttpDownloader::HostedRequest {
  RequestKind kind = RequestKind::kDocument;
  std::vector<std::string> hosts;
  std::string urlPath;
  std::string body;
  HostCursor cursor;
  std::string lastUrl;  // of the latest attempt, handed to the callback
  int user = 0;
  MemoryDoneCallback memoryDone;
  ProbeDoneCallback probeDone;
};

std::shared_ptr<HttpDownloader::HostedRequest> HttpDownloader::NewHostedRequest(
    RequestKind kind, const std::string& urlPath, const std::string& body, int user) const {
  auto hosted = std::make_shared<HostedRequest>();
  hosted->kind = kind;
  hosted->hosts = activeHosts_;
  hosted->urlPath = urlPath;
  hosted->body = body;
  hosted->user = user;
  return hosted;
}

bool HttpDownloader::DownloadMemory(const std::string& urlPath, const std::string& body,
                                    MemoryDoneCallback done, int user) {
  if (activeHosts_.empty()) {
    if (done && running_.load()) {
      done(user, -1, urlPath, nullptr, 0, "DownloadMemory URL is empty");
    }
    return false;
  }
  auto hosted = NewHostedRequest(RequestKind::kDocument, urlPath, body, user);
  hosted->memoryDone = std::move(done);
  StartAttempt(std::move(hosted));
  return true;
}

bool HttpDownloader::ProbeFile(const std::string& urlPath, const std::string& body,
                               ProbeDoneCallback done, int user) {
  if (activeHosts_.empty()) return false;
  auto hosted = NewHostedRequest(RequestKind::kProbe, EncodeUrlPath(urlPath), body, user);
  hosted->probeDone = std::move(done);
  StartAttempt(std::move(hosted));
  return true;
}

void HttpDownloader::StartAttempt(std::shared_ptr<HostedRequest> hosted) {
  HttpRequest request;
  request.kind = hosted->kind;
  request.url = JoinUrl(hosted->hosts[hosted->cursor.hostIndex], hosted->urlPath);
  hosted->lastUrl = request.url;
  request.body = hosted->body;
  StartRequest(std::move(request), [this, hosted](HttpResponse response) {
    OnAttemptDone(hosted, std::move(response));
  });
}

void HttpDownloader::OnAttemptDone(std::shared_ptr<HostedRequest> hosted, HttpResponse response) {
  const AttemptVerdict verdict =
      hosted->kind == RequestKind::kProbe ? JudgeProbe(response) : JudgeDocument(response);
  if (verdict == AttemptVerdict::kFailed &&
      hosted->cursor.Advance(config_.retriesPerHost, hosted->hosts.size()) && running_.load()) {
    StartAttempt(std::move(hosted));
    return;
  }
  if (!running_.load()) return;
  const int code = verdict == AttemptVerdict::kFailed ? -2 : 0;
  const std::string message =
      verdict == AttemptVerdict::kFailed ? FailureMessage(hosted->kind, response) : std::string();
  if (hosted->kind == RequestKind::kProbe) {
    if (hosted->probeDone) {
      hosted->probeDone(hosted->user, code, hosted->lastUrl, verdict == AttemptVerdict::kSuccess,
                        message);
    }
  } else if (hosted->memoryDone) {
    hosted->memoryDone(hosted->user, code, hosted->lastUrl, response.body.c_str(),
                       response.body.size(), message);
  }
}

}  // namespace kvx::download
