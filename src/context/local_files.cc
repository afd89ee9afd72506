// "EnvConfig.json" and "Log.json" in the "save" folder.
#include "base/file_util.h"
#include "base/json_util.h"
#include "context/launcher_context.h"

namespace kvx::context {

namespace {

constexpr const char* kSettingsFile = "EnvConfig.json";
constexpr const char* kInstallLogFile = "Log.json";

// A document that is not an object holds none of our keys; it is treated
// like a malformed file so the caller rebuilds it from defaults.
bool ReadObject(const std::string& path, Json::Value* root) {
  return base::ReadJsonFile(path, root) && root->isObject();
}

}  // namespace

bool LauncherContext::LoadSettings() {
  KVX_CHECK_THREAD(base::kUiThreadId);
  Json::Value root;
  if (!ReadObject(base::JoinPath(SaveFolder(), kSettingsFile), &root)) return false;
  std::lock_guard<std::mutex> lock(settingsMutex_);
  ReadSettingsJson(root, &settings);
  return true;
}

bool LauncherContext::SaveSettings() const {
  return base::WriteJsonFile(base::JoinPath(SaveFolder(), kSettingsFile), SettingsToJson(settings));
}

bool LauncherContext::LoadInstallLog() {
  Json::Value root;
  if (!ReadObject(base::JoinPath(SaveFolder(), kInstallLogFile), &root)) return false;
  ReadInstallLogJson(root, &installLog);
  return true;
}

bool LauncherContext::SaveInstallLog() const {
  return base::WriteJsonFile(base::JoinPath(SaveFolder(), kInstallLogFile),
                             InstallLogToJson(installLog));
}

}  // namespace kvx::context
