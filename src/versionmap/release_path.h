// Release paths come from the network (version maps, patch lists, apply and
// path lists). Every consumer checks them here before any file operation.
#pragma once

#include <string>

namespace kvx::versionmap {

// False for an empty text, an absolute path ("/x"), a ".." component, a
// backslash, a drive letter ("C:x") or a NUL; true otherwise.
bool IsSafeReleasePath(const std::string& path);

}  // namespace kvx::versionmap
