// JSON reading and writing on top of jsoncpp, in the forms the launcher's
// files use. No function lets a jsoncpp exception escape.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace kvx::base {

// Parses `text`. Accepts a trailing comma before a closing bracket (the
// packaged configuration files have them). On failure returns false with the
// parser's message in *error (when given).
bool ParseJson(const std::string& text, Json::Value* root, std::string* error = nullptr);
bool ReadJsonFile(const std::string& path, Json::Value* root, std::string* error = nullptr);

// Tab-indented, keys in sorted order, UTF-8 kept as is.
std::string FormatJson(const Json::Value& root);
// One line, no spaces, UTF-8 kept as is (report bodies).
std::string FormatJsonCompact(const Json::Value& root);
// FormatJson written with WriteFileAtomic.
bool WriteJsonFile(const std::string& path, const Json::Value& root);

// Kind-checked reads: true and *out set only when the value has the kind.
// An integer "fits" when it is an integer, or a real without fraction, in range.
bool JsonToInt32(const Json::Value& value, int32_t* out);
bool JsonToNonNegativeInt64(const Json::Value& value, int64_t* out);
// Lenient conversions for server documents: strings, numbers and bools are
// turned into text / bool / int as jsoncpp would; other kinds give false.
bool JsonAsString(const Json::Value& value, std::string* out);
bool JsonAsBool(const Json::Value& value, bool* out);
bool JsonAsInt32(const Json::Value& value, int32_t* out);

}  // namespace kvx::base
