/*
 * Converts the settings and the install statistics to and from JSON. Reading goes key by key
 * through small helpers that assign only a value of the right kind, so an incomplete document
 * still updates what it can. Writing builds a new object from the record. The key names in a
 * reader and its writer must stay equal, or a saved value is silently ignored at the next load.
 */
#include "context/local_settings.h"

#include "base/json_util.h"
#include "context/json_member.h"

namespace kvx::context {

namespace {

void TakeInt32(const Json::Value& root, const char* key, int32_t* field) {
  base::JsonToInt32(JsonMember(root, key), field);
}

void TakeCount(const Json::Value& root, const char* key, int64_t* field) {
  base::JsonToNonNegativeInt64(JsonMember(root, key), field);
}

void TakeBool(const Json::Value& root, const char* key, bool* field) {
  const Json::Value& value = JsonMember(root, key);
  // The kind is tested first because asBool() would also convert numbers; a stored 1 does not
  // switch a setting on.
  if (value.isBool()) *field = value.asBool();
}

void TakeString(const Json::Value& root, const char* key, std::string* field) {
  const Json::Value& value = JsonMember(root, key);
  // asString() turns null into empty text, so without the test a missing key would wipe the field.
  if (value.isString()) *field = value.asString();
}

}  // namespace

void ReadSettingsJson(const Json::Value& root, LocalSettings* settings) {
  // The range is not checked: 99 is stored as it is, and LanguageCodeAt later answers "en" for it.
  // languageCode is not touched, so it has to be derived again after a load.
  TakeInt32(root, "languageType", &settings->languageType);
  TakeString(root, "gamePath", &settings->gamePath);
  TakeBool(root, "closeToHide", &settings->closeToHide);
  TakeBool(root, "autoUpdate", &settings->autoUpdate);
  TakeBool(root, "downloadLimit", &settings->downloadLimit);
  TakeInt32(root, "downloadSpeed", &settings->downloadSpeed);
  TakeBool(root, "predlcLimit", &settings->predlcLimit);
  TakeInt32(root, "predlcSpeed", &settings->predlcSpeed);
  TakeBool(root, "automaticStart", &settings->automaticStart);
}

Json::Value SettingsToJson(const LocalSettings& settings) {
  Json::Value root(Json::objectValue);
  root["languageType"] = settings.languageType;
  root["gamePath"] = settings.gamePath;
  root["closeToHide"] = settings.closeToHide;
  root["autoUpdate"] = settings.autoUpdate;
  root["downloadLimit"] = settings.downloadLimit;
  root["downloadSpeed"] = settings.downloadSpeed;
  root["predlcLimit"] = settings.predlcLimit;
  root["predlcSpeed"] = settings.predlcSpeed;
  root["automaticStart"] = settings.automaticStart;
  return root;
}

// A document holding only a downloadSize of 500 changes that one field; with -5 instead, nothing
// changes.
void ReadInstallLogJson(const Json::Value& root, InstallLog* log) {
  TakeBool(root, "firstInstall", &log->firstInstall);
  TakeCount(root, "downloadSize", &log->downloadSize);
  TakeCount(root, "downloadSpeed", &log->downloadSpeed);
  TakeCount(root, "downloadTime", &log->downloadTime);
  TakeString(root, "downloadVersion", &log->downloadVersion);
}

Json::Value InstallLogToJson(const InstallLog& log) {
  Json::Value root(Json::objectValue);
  root["firstInstall"] = log.firstInstall;
  // The cast names jsoncpp's own 64-bit type, because int64_t may be a different type on some
  // platforms and make the choice of constructor ambiguous.
  root["downloadSize"] = Json::Int64(log.downloadSize);
  root["downloadSpeed"] = Json::Int64(log.downloadSpeed);
  root["downloadTime"] = Json::Int64(log.downloadTime);
  root["downloadVersion"] = log.downloadVersion;
  return root;
}

}  // namespace kvx::context
