/*
 * Turns the raw requests of the test server into reports and picks subsets of them. DecodeReports
 * parses a POST body as JSON and takes other requests apart as query strings, leaving the unused
 * half of the report empty. The filters copy matching reports in their original order, so their
 * results can be filtered again, as DetailSteps does with OfLogType.
 */
#include "telemetry/collected_reports.h"

#include <cstdlib>

#include "base/json_util.h"
#include "base/string_util.h"

namespace kvx::test {

namespace {

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The escape needs two characters after the percent sign: "%41" becomes "A", while a trailing
    // "%4" is copied unchanged. A plus sign also stays as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void DecodeQuery(const std::string& target, CollectedReport* report) {
  const size_t mark = target.find('?');
  if (mark == std::string::npos) return;
  std::vector<std::string> pairs;
  base::Split(target.substr(mark + 1), '&', &pairs);
  for (const std::string& pair : pairs) {
    // Splits at the first equals sign, so later ones belong to the value. Without one, the whole
    // pair is the key and the value is empty.
    const size_t equals = pair.find('=');
    const std::string key = pair.substr(0, equals);
    // A repeated key appears here each time it arrives, while the map keeps its last value.
    report->queryKeys.push_back(key);
    report->query[key] = equals == std::string::npos ? "" : PercentDecoded(pair.substr(equals + 1));
  }
}

}  // namespace

std::vector<CollectedReport> DecodeReports(const std::vector<RequestRecord>& requests) {
  std::vector<CollectedReport> reports;
  for (const RequestRecord& request : requests) {
    CollectedReport report;
    report.host = request.host;
    report.method = request.method;
    if (request.method == "POST") {
      base::ParseJson(request.body, &report.body);
    } else {
      DecodeQuery(request.target, &report);
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

std::vector<CollectedReport> OfLogType(const std::vector<CollectedReport>& reports,
                                       const std::string& logType) {
  std::vector<CollectedReport> found;
  for (const CollectedReport& report : reports) {
    // Click events have a null body and thus an empty log type, so a search for a named type
    // passes them over.
    if (report.logType() == logType) found.push_back(report);
  }
  return found;
}

std::vector<CollectedReport> ClickEvents(const std::vector<CollectedReport>& reports,
                                         const std::string& event) {
  std::vector<CollectedReport> found;
  for (const CollectedReport& report : reports) {
    auto it = report.query.find("event_name");
    if (it != report.query.end() && it->second == event) found.push_back(report);
  }
  return found;
}

std::vector<CollectedReport> DetailSteps(const std::vector<CollectedReport>& reports,
                                         const std::string& step) {
  std::vector<CollectedReport> found;
  for (const CollectedReport& report : OfLogType(reports, "qvrolepclauncherdetail")) {
    if (report.Field("action_id") == step) found.push_back(report);
  }
  return found;
}

}  // namespace kvx::test
