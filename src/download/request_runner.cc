/*
 * Moves each request through three lists: Submit puts it in queued_, StartQueued makes it a
 * running transfer, TakeFinished or a failed start moves it to finished_, and DeliverFinished
 * hands the response to the callback. The caller drives the multi handle in between and passes
 * completed easy handles to TakeFinished. The lists have no lock, so calls from several threads
 * must not overlap.
 */
#include "download/request_runner.h"

#include <algorithm>

#include "download/tls_trust.h"

namespace kvx::download {

// If requests are still running, the multi handle of the last StartQueued must still exist here.
RequestRunner::~RequestRunner() { CancelAll(multi_); }

void RequestRunner::Submit(HttpRequest request, RequestDoneCallback done) {
  auto record = std::make_unique<Request>();
  record->request = std::move(request);
  record->done = std::move(done);
  queued_.push_back(std::move(record));
}

void RequestRunner::StartQueued(CURLM* multi, const RequestTimeouts& timeouts,
                                const TlsTrust& tls) {
  multi_ = multi;
  while (!queued_.empty()) {
    std::unique_ptr<Request> request = std::move(queued_.front());
    queued_.pop_front();
    if (Start(multi, *request, timeouts, tls)) {
      running_.push_back(std::move(request));
    } else {
      request->handle.reset();
      request->response.result = CURLE_FAILED_INIT;
      // The failure reaches the callback through DeliverFinished, not from inside this call.
      finished_.push_back(std::move(request));
    }
  }
}

bool RequestRunner::Start(CURLM* multi, Request& request, const RequestTimeouts& timeouts,
                          const TlsTrust& tls) {
  EnsureCurlInitialized();
  request.handle.reset(curl_easy_init());
  if (!request.handle) return false;
  HandleSetup setup;
  setup.kind = request.request.kind;
  setup.url = request.request.url;
  setup.body = request.request.body;
  // The record lives on the heap, so this pointer stays good while its unique_ptr moves from list
  // to list.
  setup.response = &request.response.body;
  if (setup.kind == RequestKind::kReport) {
    request.headers = MakeReportHeaders();
    setup.headers = request.headers.get();
  }
  ConfigureHandle(request.handle.get(), setup, timeouts, tls);
  return curl_multi_add_handle(multi, request.handle.get()) == CURLM_OK;
}

bool RequestRunner::TakeFinished(CURLM* multi, CURL* handle, CURLcode result) {
  auto it = std::find_if(running_.begin(), running_.end(),
                         [handle](const auto& request) { return request->handle.get() == handle; });
  if (it == running_.end()) return false;
  std::unique_ptr<Request> request = std::move(*it);
  running_.erase(it);
  request->response.result = result;
  // The status is read while the handle still exists, and libcurl wants a handle taken out of the
  // multi handle before it is destroyed.
  request->response.status = ResponseCode(handle);
  curl_multi_remove_handle(multi, handle);
  request->handle.reset();
  finished_.push_back(std::move(request));
  return true;
}

bool RequestRunner::DeliverFinished() {
  bool any = false;
  // Taken out one at a time: a callback may submit, or cancel everything.
  while (!finished_.empty()) {
    std::unique_ptr<Request> request = std::move(finished_.front());
    finished_.pop_front();
    any = true;
    if (request->done) request->done(std::move(request->response));
  }
  return any;
}

void RequestRunner::CancelAll(CURLM* multi) {
  for (auto& request : running_) {
    if (multi != nullptr) curl_multi_remove_handle(multi, request->handle.get());
  }
  running_.clear();
  queued_.clear();
  finished_.clear();
}

}  // namespace kvx::download
