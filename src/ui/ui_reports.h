// The telemetry calls of the windows (launcher detail, click event, UI
// click, launcher step). The launcher binds them to the report sender; each
// may stay empty, and then nothing is reported.
#pragma once

#include <functional>
#include <string>

namespace kvx::ui {

struct UiReports {
  // Step code, then speed, size and time.
  std::function<void(const std::string& step, const std::string& speed, const std::string& size,
                     const std::string& time)>
      launcherDetail;
  // Event name and its three values.
  std::function<void(const std::string& event, const std::string& a, const std::string& b,
                     const std::string& c)>
      clickEvent;
  std::function<void(const std::string& uiType, const std::string& action)> uiClick;
  std::function<void(const std::string& step)> launcherStep;
};

}  // namespace kvx::ui
