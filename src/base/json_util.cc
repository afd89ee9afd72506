/*
 * Turns JSON text into jsoncpp values and back, and converts single values to plain types. File
 * reads and writes pass through the text functions, so both routes share the same parser and
 * writer settings. Calls that may throw run inside one wrapper that turns an exception into false;
 * the strict conversions instead check the kind and range first. Output values are assigned only
 * on success.
 */
#include "base/json_util.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <sstream>

#include "base/file_util.h"

namespace kvx::base {

namespace {

// jsoncpp signals misuse (a conversion out of range, a member lookup on an
// array) by throwing; every call that could do so stays inside this file.
template <typename F>
bool NoThrow(F&& f) {
  try {
    return f();
  } catch (...) {
    return false;
  }
}

}  // namespace

bool ParseJson(const std::string& text, Json::Value* root, std::string* error) {
  Json::CharReaderBuilder builder;
  // Comments in the text are still accepted; they are just not stored with the values.
  builder["collectComments"] = false;
  builder["allowTrailingCommas"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string message;
  Json::Value parsed;
  bool ok = NoThrow(
      [&] { return reader->parse(text.data(), text.data() + text.size(), &parsed, &message); });
  // The parser can also fail by throwing, for example on nesting beyond its stack limit. The
  // message may then be empty, hence the fallback text.
  if (!ok) {
    if (error) *error = message.empty() ? "malformed JSON" : message;
    return false;
  }
  root->swap(parsed);
  return true;
}

bool ReadJsonFile(const std::string& path, Json::Value* root, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  return ParseJson(text, root, error);
}

namespace {

std::string Format(const Json::Value& root, const char* indentation) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation;
  builder["emitUTF8"] = true;
  std::string out;
  // If the writer throws, `out` is never assigned and the result is an empty string.
  NoThrow([&] {
    out = Json::writeString(builder, root);
    return true;
  });
  return out;
}

}  // namespace

std::string FormatJson(const Json::Value& root) { return Format(root, "\t"); }

std::string FormatJsonCompact(const Json::Value& root) { return Format(root, ""); }

bool WriteJsonFile(const std::string& path, const Json::Value& root) {
  return WriteFileAtomic(path, FormatJson(root));
}

// jsoncpp's isInt()/isInt64() already accept a real without fraction that
// lies in range, which is exactly the rule of the settings files.
bool JsonToInt32(const Json::Value& value, int32_t* out) {
  // Accepts 3 and 3.0; refuses 3.5 and 2147483648. After this check asInt() cannot throw.
  if (!value.isInt()) return false;
  *out = value.asInt();
  return true;
}

bool JsonToNonNegativeInt64(const Json::Value& value, int64_t* out) {
  if (!value.isInt64()) return false;
  int64_t v = value.asInt64();
  if (v < 0) return false;
  *out = v;
  return true;
}

bool JsonAsString(const Json::Value& value, std::string* out) {
  // Null is refused here because jsoncpp would convert it to an empty string, hiding a missing
  // value.
  if (!(value.isString() || value.isNumeric() || value.isBool())) return false;
  return NoThrow([&] {
    *out = value.asString();
    return true;
  });
}

bool JsonAsBool(const Json::Value& value, bool* out) {
  // Zero becomes false and other numbers true; a string such as "true" is refused.
  if (!(value.isBool() || value.isNumeric())) return false;
  return NoThrow([&] {
    *out = value.asBool();
    return true;
  });
}

bool JsonAsInt32(const Json::Value& value, int32_t* out) {
  if (value.isBool()) {
    *out = value.asBool() ? 1 : 0;
    return true;
  }
  if (!value.isNumeric()) return false;
  // Unlike JsonToInt32, a fraction is cut off: 3.7 gives 3. A number out of range, such as
  // 3000000000, throws inside and returns false with *out untouched.
  return NoThrow([&] {
    *out = value.asInt();
    return true;
  });
}

}  // namespace kvx::base
