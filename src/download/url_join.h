// Request URLs are a base URL from a host list joined with a path relative
// to it.
#pragma once

#include <string>

namespace kvx::download {

// The path alone when `base` is empty; base + path when base ends with "/";
// base + "/" + path otherwise.
std::string JoinUrl(const std::string& base, const std::string& path);

// A release path (UTF-8, "/"-separated) as a URL path: every byte except the
// unreserved characters (letters, digits, "-", ".", "_", "~") and "/"
// becomes %XX. Games ship names with spaces, "#", "%", "+" and non-ASCII
// letters; sent as they are, such names break the request or ask for
// another file.
std::string EncodeUrlPath(const std::string& releasePath);

}  // namespace kvx::download
