// File steps of applying an update: putting a file in place, promoting a
// fetched map. Paths are local paths already checked by the caller.
#pragma once

#include <string>

namespace kvx::update {

// Creates the folder that will hold `path`. True when it exists afterwards
// (or `path` has no folder part).
bool CreateParentFolder(const std::string& path);

// Moves `from` over `to` (a rename, so readers see the old or the new file);
// when that fails, copies and then deletes `from`. An installed file keeps
// its permission bits. False when neither worked.
bool PlaceFile(const std::string& from, const std::string& to);

// Replaces `to` with the content of `from` atomically (temporary file beside
// `to`, then rename). `from` stays.
bool PromoteFile(const std::string& from, const std::string& to);

// Adds the execute bits wherever the read bits are set.
void MarkExecutable(const std::string& path);

}  // namespace kvx::update
