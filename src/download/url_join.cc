/*
 * Joins and escapes are separate steps: JoinUrl changes nothing in the path, so a release path
 * goes through EncodeUrlPath first.
 */
#include "download/url_join.h"

#include "base/string_util.h"

namespace kvx::download {

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

std::string EncodeUrlPath(const std::string& releasePath) {
  return base::PercentEncode(releasePath, "/");
}

}  // namespace kvx::download
