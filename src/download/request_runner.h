// The engine's single requests (documents, probes, reports) on its multi
// handle. They do not count against the limit of file transfers and are not
// paused with them.
#pragma once

#include <curl/curl.h>

#include <deque>
#include <memory>
#include <vector>

#include "download/curl_util.h"
#include "download/http_request.h"

namespace kvx::download {

class TlsTrust;

class RequestRunner {
 public:
  RequestRunner() = default;
  ~RequestRunner();
  RequestRunner(const RequestRunner&) = delete;
  RequestRunner& operator=(const RequestRunner&) = delete;

  // Queues `request`; StartQueued hands it to libcurl.
  void Submit(HttpRequest request, RequestDoneCallback done);
  // Adds every queued request to `multi`. One that cannot start is finished
  // with CURLE_FAILED_INIT.
  void StartQueued(CURLM* multi, const RequestTimeouts& timeouts, const TlsTrust& tls);
  // Takes a transfer that libcurl reported done; false when `handle` is not
  // one of these requests.
  bool TakeFinished(CURLM* multi, CURL* handle, CURLcode result);
  // Calls back the finished requests in the order they finished. Callbacks
  // may submit new requests. Returns whether any was delivered.
  bool DeliverFinished();
  // Drops every request without a callback.
  void CancelAll(CURLM* multi);

  // Queued, running or waiting for delivery.
  size_t size() const { return queued_.size() + running_.size() + finished_.size(); }
  size_t runningCount() const { return running_.size(); }

 private:
  struct Request {
    HttpRequest request;
    RequestDoneCallback done;
    EasyHandle handle;
    HeaderList headers;
    HttpResponse response;
  };

  bool Start(CURLM* multi, Request& request, const RequestTimeouts& timeouts, const TlsTrust& tls);

  std::deque<std::unique_ptr<Request>> queued_;
  std::vector<std::unique_ptr<Request>> running_;
  std::deque<std::unique_ptr<Request>> finished_;
  CURLM* multi_ = nullptr;  // the multi handle the running requests are in
};

}  // namespace kvx::download
