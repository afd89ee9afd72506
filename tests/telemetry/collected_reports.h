// The reports a collector (the in-process test server) received, decoded:
// JSON bodies of the tracking endpoint and query strings of the attribution
// endpoint, in the order they arrived.
#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#include "download/test_file_server.h"

namespace kvx::test {

struct CollectedReport {
  std::string host;                          // the collector's host the report went to
  std::string method;                        // "POST" for JSON reports, "GET" for click events
  Json::Value body;                          // JSON reports; null for click events
  std::map<std::string, std::string> query;  // click events, values decoded
  std::vector<std::string> queryKeys;        // click events, in order

  std::string logType() const { return body.get("log_type", "").asString(); }
  std::string Field(const std::string& key) const { return body.get(key, "").asString(); }
  bool Has(const std::string& key) const { return body.isMember(key); }
};

std::vector<CollectedReport> DecodeReports(const std::vector<RequestRecord>& requests);

// The reports of one log type ("qvrolepclauncher", ...) in arrival order.
std::vector<CollectedReport> OfLogType(const std::vector<CollectedReport>& reports,
                                       const std::string& logType);
// The click events named `event`.
std::vector<CollectedReport> ClickEvents(const std::vector<CollectedReport>& reports,
                                         const std::string& event);
// The launcher detail reports of step `step`.
std::vector<CollectedReport> DetailSteps(const std::vector<CollectedReport>& reports,
                                         const std::string& step);

}  // namespace kvx::test
