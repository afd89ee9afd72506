/*
 * Wraps a log function as a progress callback that drops reports repeating the last stage and
 * step.
 */
#include "tools/release_progress.h"

#include <memory>
#include <utility>

namespace kvx::tools {

patch::PatchProgress StageProgress(const ReleaseLog& log, const std::string& indent) {
  if (!log) return {};
  // Shared by the callback's copies; no step equals -1, so the first report is logged.
  auto last = std::make_shared<std::pair<patch::PatchStage, int>>(patch::PatchStage::kSorting, -1);
  return [log, indent, last](patch::PatchStage stage, int percent) {
    const int step = percent / 10 * 10;
    if (stage == last->first && step == last->second) return;
    *last = {stage, step};
    log(indent + patch::PatchStageName(stage) + " " + std::to_string(step) + "%");
  };
}

}  // namespace kvx::tools
