// Progress lines for long patch work: one line per stage and 10 % step.
#pragma once

#include <string>

#include "patch/patch_writer.h"
#include "tools/release_files.h"

namespace kvx::tools {

// "<indent>matching 40%" lines through `log`; no callback when log is empty.
patch::PatchProgress StageProgress(const ReleaseLog& log, const std::string& indent);

}  // namespace kvx::tools
