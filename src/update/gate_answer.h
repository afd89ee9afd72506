// Reading the gate service's answer: the file-server addresses and the
// switches the launcher takes from it.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "context/launcher_context.h"

namespace kvx::download {
class HttpDownloader;
}

namespace kvx::update {

// A host list given as one string or an array of strings. False (and an
// empty list) for any other kind; array elements that are not strings are
// skipped.
bool CollectHosts(const Json::Value& value, std::vector<std::string>* hosts);

// The member `key` of an object, or null when absent (or not an object).
const Json::Value* FindMember(const Json::Value& object, const char* key);

// The "Others" member: a text that holds a JSON object. False when absent,
// not a text, or not an object.
bool ParseOthers(const Json::Value& answer, Json::Value* others);

// Applies the launcher switches of the "Others" object. A switch of the
// wrong kind is ignored. Returns whether "Others" named the launcher's file
// servers ("DlcAddr"), which makes the answer usable for a launcher run.
bool ApplyLauncherSwitches(const Json::Value& others, context::LauncherContext& context,
                           download::HttpDownloader& engine);

// Gate answer -> the game's file servers and the pre-download servers. False
// when the answer is not JSON or names no game servers (with the message
// "Get DlcAddr failed"). A broken "Others" leaves the pre-download list empty.
bool ParseGateAddresses(const std::string& answer, std::vector<std::string>* gameHosts,
                        std::vector<std::string>* preDownloadHosts, std::string* error = nullptr);

// The detail of a failed gate answer: the answer itself, or, when longer
// than 128 bytes, a sentence naming the file "exception/response.txt" in the
// launcher folder, into which the answer is saved.
std::string GateAnswerDetail(const context::LauncherContext& context, const std::string& answer);

}  // namespace kvx::update
