/*
 * Each report method copies its arguments into a task that builds the text and hands it to the
 * sender on the worker thread. They all go through PostToWorker, which is where the on/off switch
 * is asked. Values are read through Common() and Run() inside the task, so times and figures are
 * those of the moment the worker gets to it, not of the call.
 */
#include "telemetry/telemetry.h"

#include <utility>

#include "base/thread_registry.h"
#include "telemetry/report_builders.h"

namespace kvx::telemetry {

Telemetry::Telemetry(ReportSender& sender, ReportValueSource values)
    : sender_(sender), values_(std::move(values)) {}

// Calling an unset std::function throws, so a default value stands in and the report is built with
// empty fields. Run() does the same.
CommonValues Telemetry::Common() const {
  return values_.common ? values_.common() : CommonValues();
}

RunValues Telemetry::Run() const { return values_.run ? values_.run() : RunValues(); }

// The switch is asked once, on the calling thread. The task does not ask again, so a report posted
// before a switch-off still reaches the sender.
void Telemetry::PostToWorker(std::function<void()> build) {
  if (!enabled()) return;
  // Without a worker (before it starts, after it ends) the report is lost,
  // like everything a report meets on its way.
  base::PostTask(base::kWorkerThreadId, ToWeakCallback(std::move(build)));
}

void Telemetry::ReportUiClick(const std::string& uiType, const std::string& action) {
  PostToWorker([this, uiType, action] {
    sender_.SendReport(BuildUiClickReport(Common(), uiType, action), sender_.trackUrl(), false);
  });
}

void Telemetry::ReportLauncherDetail(const std::string& step, const std::string& speed,
                                     const std::string& size, const std::string& time) {
  PostToWorker([this, step, speed, size, time] {
    const std::string body = BuildLauncherDetailReport(Common(), Run(), step, speed, size, time);
    sender_.SendReport(body, sender_.trackUrl(), true);
  });
}

void Telemetry::ReportClickEvent(const std::string& event, const std::string& value1,
                                 const std::string& value2, const std::string& value3) {
  // Builds a query for callbackUrl(), where the other reports build a body for trackUrl().
  PostToWorker([this, event, value1, value2, value3] {
    const std::string query = BuildClickEventQuery(Common(), Run(), event, value1, value2, value3);
    sender_.SendReport(query, sender_.callbackUrl(), true);
  });
}

void Telemetry::ReportLauncher(const std::string& detail, const std::string& speed,
                               const std::string& size, const std::string& action,
                               const std::string& step, bool sendNow) {
  PostToWorker([this, detail, speed, size, action, step, sendNow] {
    const std::string body =
        BuildLauncherReport(Common(), Run(), detail, speed, size, action, step);
    sender_.SendReport(body, sender_.trackUrl(), sendNow);
  });
}

void Telemetry::ReportSettings(const std::string& autostartWord, const std::string& closeWord,
                               int32_t downloadCap, int32_t preDownloadCap) {
  PostToWorker([this, autostartWord, closeWord, downloadCap, preDownloadCap] {
    const std::string body =
        BuildSettingsReport(Common(), autostartWord, closeWord, downloadCap, preDownloadCap);
    sender_.SendReport(body, sender_.trackUrl(), false);
  });
}

}  // namespace kvx::telemetry
