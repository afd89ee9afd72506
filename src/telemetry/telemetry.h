// The five report kinds as the launcher raises them. Every builder may be
// called from any thread: it copies its arguments and posts a task to the
// worker, which takes the values of that moment, builds the report and hands
// it to the ReportSender, at once or queued for the idle launcher
// (EnterGameState sends one queued report per beat). With reports switched
// off nothing is posted, built, queued or sent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/weak_callback.h"
#include "telemetry/report_sender.h"
#include "telemetry/report_values.h"

namespace kvx::telemetry {

// Where a report's values come from; each function is called on the worker.
struct ReportValueSource {
  // False: reports are off (asked on the calling thread).
  std::function<bool()> enabled;
  std::function<CommonValues()> common;
  // The values of the launcher detail, launcher and click-event reports.
  std::function<RunValues()> run;
};

class Telemetry : public base::SupportWeakCallback {
 public:
  // `sender` must outlive the tasks this object posts (it lives as long as
  // the worker in the launcher).
  Telemetry(ReportSender& sender, ReportValueSource values);
  Telemetry(const Telemetry&) = delete;
  Telemetry& operator=(const Telemetry&) = delete;

  // A button or link the player used; queued.
  void ReportUiClick(const std::string& uiType, const std::string& action);
  // A download step ("13" to "23"); sent at once.
  void ReportLauncherDetail(const std::string& step, const std::string& speed,
                            const std::string& size, const std::string& time);
  // The attribution endpoint's event; sent at once.
  void ReportClickEvent(const std::string& event, const std::string& value1,
                        const std::string& value2, const std::string& value3);
  // What the launcher did; queued, or sent at once with `sendNow`.
  void ReportLauncher(const std::string& detail, const std::string& speed, const std::string& size,
                      const std::string& action, const std::string& step, bool sendNow);
  // A settings change: the words are empty when their switch did not change.
  // Queued.
  void ReportSettings(const std::string& autostartWord, const std::string& closeWord,
                      int32_t downloadCap, int32_t preDownloadCap);

  bool enabled() const { return !values_.enabled || values_.enabled(); }

 private:
  // The values of this moment (defaults where the source has none).
  CommonValues Common() const;
  RunValues Run() const;
  // Runs `build` on the worker unless reports are off.
  void PostToWorker(std::function<void()> build);

  ReportSender& sender_;
  ReportValueSource values_;
};

}  // namespace kvx::telemetry
