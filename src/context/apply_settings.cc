// The settings window's result applied to the context, and the autostart
// entry that follows the "start with the system" switch.
#include "context/languages.h"
#include "context/launcher_context.h"

namespace kvx::context {

int SetAutoStartValue(const std::string& name, const std::string& data) {
  return platform::SetAutoStartEntry(name, data);
}

namespace {

struct Changes {
  bool any = false;
  bool language = false;
  bool downloadCap = false;
  bool predlcCap = false;
  SettingsReport report;
};

// Returned by value and move-assigned: assigning the literal directly trips
// a false -Wrestrict of GCC 12 at -O3.
std::string ReportWord(bool on, const char* onWord, const char* offWord) {
  return std::string(on ? onWord : offWord);
}

void TakeLanguage(const LocalSettings& s, LocalSettings* current, Changes* changes) {
  if (s.languageType == current->languageType) return;
  current->languageType = s.languageType;
  current->languageCode = LanguageCodeAt(s.languageType);
  changes->language = true;
  changes->any = true;
}

void TakeSpeedCaps(const LocalSettings& s, LocalSettings* current, Changes* changes) {
  if (s.downloadSpeed != current->downloadSpeed || s.downloadLimit != current->downloadLimit) {
    current->downloadSpeed = s.downloadSpeed;
    current->downloadLimit = s.downloadLimit;
    changes->downloadCap = true;
    changes->any = true;
  }
  if (s.predlcSpeed != current->predlcSpeed || s.predlcLimit != current->predlcLimit) {
    current->predlcSpeed = s.predlcSpeed;
    current->predlcLimit = s.predlcLimit;
    changes->predlcCap = true;
    changes->any = true;
  }
}

void TakeAutoStart(const LocalSettings& s, LocalSettings* current, Changes* changes) {
  if (s.automaticStart == current->automaticStart) return;
  if (s.automaticStart) {
    // A failed write leaves the switch off, and that is what gets saved.
    int result = SetAutoStartValue(kAutoStartName, platform::ExecutablePath());
    current->automaticStart = result >= 0;
  } else {
    current->automaticStart = false;
    platform::RemoveAutoStartEntry(kAutoStartName);
  }
  changes->report.autostartWord = ReportWord(current->automaticStart, "1", "0");
  changes->any = true;
}

}  // namespace

void LauncherContext::ApplySettings(const LocalSettings& s) {
  KVX_CHECK_THREAD(base::kUiThreadId);
  Changes changes;
  LocalSettings next = settings;
  TakeLanguage(s, &next, &changes);
  if (s.gamePath != next.gamePath) {
    next.gamePath = s.gamePath;
    changes.any = true;
  }
  if (s.closeToHide != next.closeToHide) {
    next.closeToHide = s.closeToHide;
    changes.report.closeToHideWord = ReportWord(next.closeToHide, "1", "2");
    changes.any = true;
  }
  TakeSpeedCaps(s, &next, &changes);
  TakeAutoStart(s, &next, &changes);
  // autoUpdate alone is saved but not reported.
  const bool autoUpdateChanged = s.autoUpdate != next.autoUpdate;
  next.autoUpdate = s.autoUpdate;
  {
    // The worker reads the settings through SettingsSnapshot meanwhile.
    std::lock_guard<std::mutex> lock(settingsMutex_);
    settings = next;
  }
  if (autoUpdateChanged || changes.any) SaveSettings();
  if (changes.downloadCap && hooks.applySpeedLimit) hooks.applySpeedLimit(0);
  if (changes.predlcCap && hooks.applySpeedLimit) hooks.applySpeedLimit(1);
  if (changes.language) flow.MarkLanguageChanged();
  if (!changes.any) return;
  changes.report.downloadCap = settings.downloadLimit ? settings.downloadSpeed : 0;
  changes.report.predlcCap = settings.predlcLimit ? settings.predlcSpeed : 0;
  if (hooks.reportSettings) hooks.reportSettings(changes.report);
}

}  // namespace kvx::context
