/*
 * Turns a gate answer into host lists and launcher settings. Each step looks members up by key and
 * passes over one that is absent, and the typed switches also test the value's kind first. The
 * "Others" member is JSON inside a JSON text, so it needs a second parse before its switches or
 * pre-download hosts can be read. The launcher path writes to the shared context and the
 * downloader, while the address path only fills the caller's lists.
 */
#include "update/gate_answer.h"

#include <cstring>

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/engine_events.h"
#include "download/http_downloader.h"

namespace kvx::update {

namespace {

constexpr size_t kLongestKeptAnswer = 128;

}  // namespace

bool ParseOthers(const Json::Value& answer, Json::Value* others) {
  const Json::Value* text = FindMember(answer, "Others");
  if (text == nullptr || !text->isString()) return false;
  return base::ParseJson(text->asString(), others) && others->isObject();
}

const Json::Value* FindMember(const Json::Value& object, const char* key) {
  // JsonCpp's find may only be called on an object or null, so the kind is tested first. Unlike
  // operator[], it does not insert a missing key.
  if (!object.isObject()) return nullptr;
  return object.find(key, key + std::strlen(key));
}

bool CollectHosts(const Json::Value& value, std::vector<std::string>* hosts) {
  hosts->clear();
  if (value.isString()) {
    hosts->push_back(value.asString());
    return true;
  }
  if (!value.isArray()) return false;
  // ["a", 5, "b"] gives a and b. [5] gives an empty list and still returns true, so
  // ParseGateAddresses tests the list, not this result.
  for (const Json::Value& element : value) {
    if (element.isString()) hosts->push_back(element.asString());
  }
  return true;
}

bool ApplyLauncherSwitches(const Json::Value& others, context::LauncherContext& context,
                           download::HttpDownloader& engine) {
  if (const Json::Value* option = FindMember(others, "PatchOption");
      option != nullptr && option->isInt()) {
    context.gate.patchOption = option->asInt();
  }
  if (const Json::Value* extra = FindMember(others, "UseWebExtraParam");
      extra != nullptr && extra->isBool()) {
    context.gate.useWebExtraParam = extra->asBool();
  }
  if (const Json::Value* check = FindMember(others, "PreDlcCheck");
      check != nullptr && check->isBool()) {
    context.gate.preDownloadCheck = check->asBool();
  }
  // Written whatever its kind, and ahead of the host test, so an answer without launcher hosts
  // still hands it over.
  if (const Json::Value* handOver = FindMember(others, "TransToGame")) {
    base::WriteJsonFile(base::JoinPath(context.SaveFolder(), "TransToGame"), *handOver);
  }

  const Json::Value* launcherHosts = FindMember(others, "DlcAddr");
  // The switches above have taken effect by now; the CDN hosts and the force flag keep their
  // earlier values.
  if (launcherHosts == nullptr) return false;
  // Cleared first, so a flag set by an earlier answer does not outlast an answer that lacks the
  // member.
  context.flow.SetForceLauncherUpdate(false);
  std::vector<std::string> hosts;
  CollectHosts(*launcherHosts, &hosts);
  engine.SetCdnHosts(hosts);
  if (const Json::Value* activity = FindMember(others, "ActivityAddr");
      activity != nullptr && activity->isString()) {
    context.gate.SetActivityAddress(activity->asString());
    // The window loads the page as soon as it hears of it.
    context.Publish(context::StateChanged{});
  }
  std::string force;
  if (const Json::Value* forced = FindMember(others, "ForceUpdateLauncher");
      forced != nullptr && base::JsonAsString(*forced, &force) && !force.empty()) {
    context.flow.SetForceLauncherUpdate(true);
  }
  return true;
}

bool ParseGateAddresses(const std::string& answer, std::vector<std::string>* gameHosts,
                        std::vector<std::string>* preDownloadHosts, std::string* error) {
  gameHosts->clear();
  preDownloadHosts->clear();
  std::string ignored;
  // With a local string as fallback, the writes to *error below need no null test.
  if (error == nullptr) error = &ignored;
  Json::Value root;
  if (!base::ParseJson(answer, &root, error)) return false;
  const Json::Value* hosts = FindMember(root, "DlcAddr");
  if (hosts != nullptr) CollectHosts(*hosts, gameHosts);
  if (gameHosts->empty()) {
    *error = "Get DlcAddr failed";
    return false;
  }
  Json::Value others;
  if (ParseOthers(root, &others)) {
    if (const Json::Value* preHosts = FindMember(others, "PreDlcAddr")) {
      CollectHosts(*preHosts, preDownloadHosts);
    }
  }
  return true;
}

std::string GateAnswerDetail(const context::LauncherContext& context, const std::string& answer) {
  if (answer.size() <= kLongestKeptAnswer) return answer;
  base::CreateFolderTree(context.ExceptionFolder());
  base::WriteFileAtomic(base::JoinPath(context.ExceptionFolder(), "response.txt"), answer);
  return "The information has been saved to file:exception/response.txt";
}

}  // namespace kvx::update
