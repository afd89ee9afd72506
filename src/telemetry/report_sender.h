// The transport of telemetry reports: a report is sent at once or queued
// for later, then travels as a request on the download engine, so the
// worker never waits for it. Per endpoint one report is in flight at a time
// and reports leave in the order they were sent; nothing is retried, and
// nothing is stored on disk (a report that fails is dropped).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "download/http_downloader.h"

namespace kvx::telemetry {

struct ReportEndpoints {
  // Takes JSON bodies by POST.
  std::string trackUrl;
  // The attribution endpoint: takes its event as a GET query string.
  std::string callbackUrl;
};

class ReportSender {
 public:
  // `endpoints` is asked whenever a report leaves, so it may change (the
  // server settings are read after the sender is made).
  ReportSender(download::HttpDownloader& engine, std::function<ReportEndpoints()> endpoints);
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;

  // Sends `body` to `url` as soon as the reports already on their way
  // there have gone, or, unless `now`, queues it for SendNextQueuedReport.
  void SendReport(const std::string& body, const std::string& url, bool now);
  // Sends the oldest queued report of the first endpoint (in URL order)
  // that has one.
  void SendNextQueuedReport();
  // Reports queued for SendNextQueuedReport.
  size_t QueuedReportCount() const;
  // Reports handed to the engine and not yet answered, or waiting behind
  // one of them.
  size_t OutgoingReportCount() const;

  std::string trackUrl() const { return endpoints_().trackUrl; }
  std::string callbackUrl() const { return endpoints_().callbackUrl; }
  // Body of the last report response (not interpreted).
  const std::string& reportResponse() const { return lines_->lastResponse; }

 private:
  // Reports on their way, per endpoint; shared with the requests in flight,
  // which must not reach a sender that is gone.
  struct Lines {
    std::map<std::string, std::deque<std::string>> waiting;
    std::map<std::string, bool> busy;
    std::string lastResponse;
  };

  void Enqueue(const std::string& url, std::string body);
  static void SendNext(download::HttpDownloader& engine, const std::shared_ptr<Lines>& lines,
                       const ReportEndpoints& endpoints, const std::string& url);

  download::HttpDownloader& engine_;
  std::function<ReportEndpoints()> endpoints_;
  std::map<std::string, std::deque<std::string>> pendingReports_;
  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

}  // namespace kvx::telemetry
