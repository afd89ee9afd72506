// Request URLs are a base URL from a host list joined with a path relative
// to it.
#pragma once

#include <string>

namespace kvx::download {

// The path alone when `base` is empty; base + path when base ends with "/";
// base + "/" + path otherwise.
std::string JoinUrl(const std::string& base, const std::string& path);

}  // namespace kvx::download
