#include "download/url_join.h"

namespace kvx::download {

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

}  // namespace kvx::download
