/*
 * Reports pass through up to two stages. Those not sent at once rest in pendingReports_ until
 * SendNextQueuedReport moves one on; from there, as for immediate ones, Enqueue places them in the
 * waiting line of their URL. SendNext starts one request, and its answer calls SendNext again
 * until that line is empty.
 */
#include "telemetry/report_sender.h"

namespace kvx::telemetry {

ReportSender::ReportSender(download::HttpDownloader& engine,
                           std::function<ReportEndpoints()> endpoints)
    : engine_(engine), endpoints_(std::move(endpoints)) {}

void ReportSender::SendReport(const std::string& body, const std::string& url, bool now) {
  if (now) {
    Enqueue(url, body);
    return;
  }
  pendingReports_[url].push_back(body);
}

void ReportSender::SendNextQueuedReport() {
  for (auto& [url, queue] : pendingReports_) {
    if (queue.empty()) continue;
    std::string body = std::move(queue.front());
    queue.pop_front();
    Enqueue(url, std::move(body));
    return;
  }
}

size_t ReportSender::QueuedReportCount() const {
  size_t count = 0;
  for (const auto& [url, queue] : pendingReports_) count += queue.size();
  return count;
}

size_t ReportSender::OutgoingReportCount() const {
  size_t count = 0;
  for (const auto& [url, queue] : lines_->waiting) count += queue.size();
  for (const auto& [url, busy] : lines_->busy) count += busy ? 1 : 0;
  return count;
}

void ReportSender::Enqueue(const std::string& url, std::string body) {
  lines_->waiting[url].push_back(std::move(body));
  // On a busy line the answer to the running request fetches this report, so starting it here
  // would put two in flight.
  if (!lines_->busy[url]) SendNext(engine_, lines_, endpoints_(), url);
}

void ReportSender::SendNext(download::HttpDownloader& engine, const std::shared_ptr<Lines>& lines,
                            const ReportEndpoints& endpoints, const std::string& url) {
  std::deque<std::string>& waiting = lines->waiting[url];
  if (waiting.empty()) {
    lines->busy[url] = false;
    return;
  }
  std::string body = std::move(waiting.front());
  waiting.pop_front();
  lines->busy[url] = true;
  download::HttpRequest request;
  request.kind = download::RequestKind::kReport;
  if (url == endpoints.callbackUrl) {
    // The body is appended as it stands, so it must already be an encoded query string.
    request.url = url + "?" + body;
  } else {
    request.url = url;
    request.body = std::move(body);
  }
  // A weak reference lets the lines die with the sender; a late answer then finds nothing and
  // stops.
  std::weak_ptr<Lines> weak = lines;
  engine.StartRequest(std::move(request),
                      [&engine, weak, endpoints, url](download::HttpResponse response) {
                        std::shared_ptr<Lines> alive = weak.lock();
                        if (!alive) return;
                        alive->lastResponse = std::move(response.body);
                        // Runs whatever the response was. The endpoints copied at the start serve
                        // the whole chain; Enqueue asks for them anew once the line is idle.
                        SendNext(engine, alive, endpoints, url);
                      });
}

}  // namespace kvx::telemetry
