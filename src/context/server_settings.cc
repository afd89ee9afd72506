#include "context/server_settings.h"

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/json_member.h"
#include "context/deployment_defaults.h"
#include "context/launcher_context.h"

namespace kvx::context {

namespace {

// A failed conversion leaves the field as it was.
void TakeString(const Json::Value& root, const char* key, std::string* field) {
  const Json::Value& value = JsonMember(root, key);
  if (!value.isNull()) base::JsonAsString(value, field);
}

void TakeBool(const Json::Value& root, const char* key, bool* field) {
  const Json::Value& value = JsonMember(root, key);
  if (!value.isNull()) base::JsonAsBool(value, field);
}

void TakeInt32(const Json::Value& root, const char* key, int32_t* field) {
  const Json::Value& value = JsonMember(root, key);
  if (!value.isNull()) base::JsonAsInt32(value, field);
}

void AppendStrings(const Json::Value& root, const char* key, std::vector<std::string>* list) {
  const Json::Value& value = JsonMember(root, key);
  if (value.isNull()) return;
  std::string text;
  if (value.isArray()) {
    for (const Json::Value& element : value) {
      if (base::JsonAsString(element, &text)) list->push_back(text);
    }
    return;
  }
  if (base::JsonAsString(value, &text)) list->push_back(text);
}

}  // namespace

void ApplyServerSettings(const Json::Value& root, LauncherContext* context) {
  TakeString(root, "GateKey", &context->gateKey);
  AppendStrings(root, "GateURLs", &context->gateUrls);
  TakeBool(root, "QaGate", &context->qaGate);
  AppendStrings(root, "DlcURLs", &context->dlcUrls);
  TakeString(root, "ActivityURL", &context->activityUrl);
  TakeInt32(root, "RefreshInterval", &context->refreshInterval);
  TakeInt32(root, "UpdateInterval", &context->updateInterval);
  TakeString(root, "TrackURL", &context->trackUrl);
  const Json::Value& caFile = JsonMember(root, "CaFile");
  if (caFile.isString()) context->caFile = caFile.asString();
}

void ApplyExtraConfig(const Json::Value& root, LauncherContext* context) {
  const Json::Value& type = JsonMember(root, "install_package_type");
  if (type.isString()) context->installPackageType = type.asString();
}

void LauncherContext::LoadServerSettings() {
  Json::Value root;
  if (!base::ReadJsonFile(base::JoinPath(SaveFolder(), "setting.json"), &root)) return;
  ApplyServerSettings(root, this);
}

bool LauncherContext::LoadExtraConfig() {
  Json::Value root;
  if (!base::ReadJsonFile(base::JoinPath(SaveFolder(), "extra_config.txt"), &root)) return false;
  ApplyExtraConfig(root, this);
  return true;
}

std::vector<std::string> LauncherContext::GateHostList() const {
  if (!gateUrls.empty()) return gateUrls;
  return {kDefaultGateUrl, kDefaultGateUrl, kDefaultGlobalGateUrl};
}

std::string LauncherContext::TrackUrl() const {
  return trackUrl.empty() ? std::string(kDefaultTrackUrl) : trackUrl;
}

std::string LauncherContext::CallbackUrl() const { return kDefaultCallbackUrl; }

}  // namespace kvx::context
