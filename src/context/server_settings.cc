/*
 * Fills ServerSettings from two optional JSON files and supplies built-in addresses where a
 * setting stayed empty. The LauncherContext loaders read a file from the save folder and pass its
 * root to an Apply function, which copies key by key through the small Take helpers. Defaults are
 * not written into the fields; the getters choose them at each call, so an empty field still means
 * that nothing was configured.
 */
#include "context/server_settings.h"

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/string_util.h"
#include "context/deployment_defaults.h"
#include "context/json_member.h"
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

// Adds to what the list already holds and never clears it, so applying the same root twice doubles
// the entries. A lone "a" adds one entry, while ["a", {}, "b"] adds "a" and "b".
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

// An off switch a person writes by hand: a bool, a number or a word.
void TakeSwitch(const Json::Value& root, const char* key, bool* field) {
  const Json::Value& value = JsonMember(root, key);
  // Whatever JsonAsBool converts is finished here. Only a string it refused goes on to the word
  // lists.
  if (value.isNull() || base::JsonAsBool(value, field) || !value.isString()) return;
  const std::string word = base::ToLowerAscii(value.asString());
  // Lower-casing makes "OFF" match "off" and clear the field. A word in neither list, such as
  // "maybe", leaves the field as it was.
  if (word == "true" || word == "on" || word == "yes" || word == "1") *field = true;
  if (word == "false" || word == "off" || word == "no" || word == "0") *field = false;
}

}  // namespace

void ApplyServerSettings(const Json::Value& root, ServerSettings* settings) {
  TakeString(root, "GateKey", &settings->gateKey);
  AppendStrings(root, "GateURLs", &settings->gateUrls);
  TakeBool(root, "QaGate", &settings->qaGate);
  AppendStrings(root, "DlcURLs", &settings->dlcUrls);
  TakeString(root, "ActivityURL", &settings->activityUrl);
  TakeInt32(root, "RefreshInterval", &settings->refreshInterval);
  TakeInt32(root, "UpdateInterval", &settings->updateInterval);
  TakeString(root, "TrackURL", &settings->trackUrl);
  TakeString(root, "CallbackURL", &settings->callbackUrl);
  TakeSwitch(root, "Telemetry", &settings->telemetry);
  const Json::Value& caFile = JsonMember(root, "CaFile");
  // Checked by type rather than converted, so a number or bool never becomes a path.
  if (caFile.isString()) settings->caFile = caFile.asString();
}

void ApplyExtraConfig(const Json::Value& root, ServerSettings* settings) {
  const Json::Value& type = JsonMember(root, "install_package_type");
  if (type.isString()) settings->installPackageType = type.asString();
}

std::vector<std::string> ServerSettings::GateHostList() const {
  // Configured addresses replace the built-in ones entirely; the two lists are not merged.
  if (!gateUrls.empty()) return gateUrls;
  // Three entries, the first two the same address, so a caller walking the list meets the default
  // gate twice before the global one.
  return {kDefaultGateUrl, kDefaultGateUrl, kDefaultGlobalGateUrl};
}

std::string ServerSettings::TrackUrl() const {
  return trackUrl.empty() ? std::string(kDefaultTrackUrl) : trackUrl;
}

std::string ServerSettings::CallbackUrl() const {
  return callbackUrl.empty() ? std::string(kDefaultCallbackUrl) : callbackUrl;
}

void LauncherContext::LoadServerSettings() {
  Json::Value root;
  // A failed read leaves every setting at its present value.
  if (!base::ReadJsonFile(base::JoinPath(SaveFolder(), "setting.json"), &root)) return;
  ApplyServerSettings(root, &server);
}

bool LauncherContext::LoadExtraConfig() {
  Json::Value root;
  if (!base::ReadJsonFile(base::JoinPath(SaveFolder(), "extra_config.txt"), &root)) return false;
  ApplyExtraConfig(root, &server);
  // True means the file was read, even if it held no usable "install_package_type".
  return true;
}

}  // namespace kvx::context
