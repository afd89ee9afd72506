/*
 * Creates the one report sender on first use and gives it a lambda instead of fixed addresses, so
 * the endpoints are read from the context each time the lambda runs.
 */
#include "telemetry/report_sender_instance.h"

#include "context/launcher_context.h"
#include "download/downloader_instance.h"

namespace kvx::telemetry {

ReportEndpoints EndpointsFromContext(const context::LauncherContext& context) {
  return ReportEndpoints{context.server.TrackUrl(), context.server.CallbackUrl()};
}

ReportSender& Reports() {
  // Never destroyed, like the engine it sends through.
  static ReportSender* const sender = new ReportSender(
      download::Downloader(), [] { return EndpointsFromContext(context::Context()); });
  return *sender;
}

}  // namespace kvx::telemetry
