// Taking a file that a pre-download already fetched, instead of downloading
// it again.
#pragma once

#include <string>

namespace kvx::update {

// Moves `name` from the pre-download folder into the update folder when that
// helps. True when the update folder now holds the complete file (and, with
// `checkMd5`, its digest is `md5`); false when the engine must fetch or
// resume it (a partial file is moved together with its resume file, so the
// engine resumes it). Both folders must be trusted; `name` a checked release
// path.
bool TakeFromPreDownload(const std::string& preDownloadFolder, const std::string& updateFolder,
                         const std::string& name, const std::string& md5, bool checkMd5);

}  // namespace kvx::update
