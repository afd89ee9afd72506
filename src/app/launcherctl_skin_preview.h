// `launcherctl skin-preview`: renders every window and layout of a skin
// package offscreen, per language, and reports texts that do not fit their
// controls and characters without a glyph.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kvx::app {

// skin-preview [--package ZIP] [--lang CODE|all] --out DIR
// 0 when every screen rendered cleanly, 1 when a finding was reported, 2 on
// a usage error or an unusable package.
int RunSkinPreviewCommand(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);
const char* SkinPreviewUsage();

}  // namespace kvx::app
