/*
 * Creates the process's services on first use, connects their report hook to telemetry, and
 * supplies the wrapped tick and the localized text lookup.
 */
#include "update/update_services.h"

#include "download/downloader_instance.h"
#include "telemetry/report_sender_instance.h"
#include "telemetry/telemetry_instance.h"

namespace kvx::update {

namespace {
constexpr uint64_t kTickModulus = 2147483647;  // 2^31 - 1
}  // namespace

uint32_t UpdateServices::NowTick() const {
  // The tick wraps to 0 after nearly 25 days, so a later tick can be the smaller one: a clock at
  // 2147483650 ms gives 3.
  return static_cast<uint32_t>(context.clock().NowMs() % kTickModulus);
}

std::string LocalText(const UpdateServices& services, const std::string& id,
                      const std::string& english) {
  if (!services.hooks.localText) return english;
  std::string text = services.hooks.localText(id);
  // An empty answer from the hook counts as no translation.
  return text.empty() ? english : text;
}

void ConnectTelemetry(UpdateServices& services, telemetry::Telemetry& telemetry) {
  services.hooks.launcherReport = [&telemetry](const std::string& action,
                                               const std::string& detail) {
    // The detail goes first and the action fourth, unlike the hook's own order.
    telemetry.ReportLauncher(detail, "", "", action, "", true);
  };
}

UpdateServices& Services() {
  // Never destroyed, like the engine it refers to.
  static UpdateServices* const services = [] {
    // The static's initializer runs once even if several threads arrive together, so the report
    // hook is connected before a caller gets the reference.
    auto* created =
        new UpdateServices(context::Context(), download::Downloader(), telemetry::Reports());
    ConnectTelemetry(*created, telemetry::ProcessTelemetry());
    return created;
  }();
  return *services;
}

}  // namespace kvx::update
