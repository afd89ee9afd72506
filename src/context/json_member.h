// Member lookup that is safe on any JSON kind (jsoncpp throws for a member
// lookup on an array or a scalar).
#pragma once

#include <json/value.h>

#include <string>

namespace kvx::context {

// The member `key` of an object; a null value when absent or when `root` is
// not an object.
inline const Json::Value& JsonMember(const Json::Value& root, const char* key) {
  static const Json::Value kNull;
  if (!root.isObject()) return kNull;
  const Json::Value* found = root.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : kNull;
}

}  // namespace kvx::context
