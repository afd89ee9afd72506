// The private per-user folder behind RuntimeFolder() when the environment
// names none. Separate so its safety checks can be tested on any folder.
#pragma once

#include <sys/types.h>

#include <string>

namespace kvx::platform::posix {

// Makes `path` a folder that only `owner` can enter, and returns it.
// Creates it with mode 0700 when missing. An existing folder owned by
// `owner` is tightened to 0700. Returns empty (refuses the folder) when the
// path is a symbolic link, not a folder, owned by someone else, or cannot be
// created: another user could otherwise read our lock and endpoint files or
// plant their own.
std::string PreparePrivateFolder(const std::string& path, uid_t owner);

}  // namespace kvx::platform::posix
